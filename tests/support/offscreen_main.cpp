// The main of every widget test: GoogleTest on a QApplication whose windows go
// to the offscreen platform, whatever the environment says, so the tests run
// the same with or without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <vector>

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    std::vector<char*> args(argv, argv + argc);
    char platformFlag[] = "-platform";
    char platformName[] = "offscreen";
    args.push_back(platformFlag);
    args.push_back(platformName);
    int qtArgc = static_cast<int>(args.size());
    args.push_back(nullptr);
    QApplication application(qtArgc, args.data());
    return RUN_ALL_TESTS();
}
