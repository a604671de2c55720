// The real engine, written out and loaded by the skin setup, on real widgets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <filesystem>
#include <string>

#include "look/engine/skin_format.h"
#include "look/engine/skinh.h"
#include "look/skin_data.h"
#include "look/skin_setup.h"

namespace {

// Skins are counted from 1, so skin 30 is element 29; the length is passed so embedded zero bytes
// are kept.
std::string bytesOf(int skin) {
    const auto s = varnel::look::builtInSkins()[skin - 1];
    return {reinterpret_cast<const char*>(s.data()), s.size()};
}

// One window for the whole suite, and the start-up sequence run once on it
// before the first case: the setup writes the library out and loads it, and
// skin 30 goes on. The first case checks what that changed; the others call
// the loaded engine directly.
class SkinEngine : public ::testing::Test {
protected:
    // Each failing step returns early and leaves a pointer null; SetUp then fails every case with
    // a message instead of crashing.
    static void SetUpTestSuite() {
        std::string dir = std::string(VARNEL_TEST_SCRATCH) + "/engine-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so dir then names the created directory; dir_ is
        // set only on success, so teardown removes only a directory made here.
        if (::mkdtemp(dir.data()) == nullptr) return;
        dir_ = dir;
        varnel::look::SkinSetup setup(dir);

        window_ = new QWidget;
        window_->resize(400, 300);
        list_ = new QTreeWidget(window_);
        list_->setGeometry(0, 0, 400, 200);
        list_->setHeaderLabels({QString::fromUtf8("书名"), QString::fromUtf8("作者")});
        for (const char* row : {"剑来", "庆余年", "诡秘之主"}) {
            new QTreeWidgetItem(list_, {QString::fromUtf8(row), QString::fromUtf8("某人")});
        }
        button_ = new QPushButton(QString::fromUtf8("下一页"), window_);
        button_->setGeometry(10, 220, 100, 32);
        auto* edit = new QLineEdit(window_);
        edit->setGeometry(120, 220, 200, 26);
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_)) return;

        // Records the look before any skin: a screenshot, the button colour and whether the
        // application sheet was empty, for the first case to compare against.
        before_ = new Before{window_->grab().toImage(), button_->palette().color(QPalette::Button),
                             qApp->styleSheet().isEmpty()};
        setup.prepareSkinEngine();
        setup.applySkin(30);
        // Lets pending events run so the new sheet and palette reach the widgets before anything
        // is compared.
        QCoreApplication::processEvents();

        // RTLD_NOLOAD returns a handle only for a library already loaded, which checks that the
        // setup loaded it without loading a second copy.
        void* engine = ::dlopen(setup.skinLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (engine == nullptr) return;
        attach_ = reinterpret_cast<SkinHAttachResFn>(::dlsym(engine, "SkinH_AttachRes"));
        setAero_ = reinterpret_cast<SkinHSetAeroFn>(::dlsym(engine, "SkinH_SetAero"));
    }

    static void TearDownTestSuite() {
        // Deleting the window also deletes the list, button and line edit parented to it.
        delete window_;
        delete before_;
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    void SetUp() override {
        ASSERT_NE(before_, nullptr) << "the window did not come up";
        ASSERT_TRUE(attach_ != nullptr && setAero_ != nullptr) << "the engine is not loaded";
    }

    // remember and unchanged bracket a call, snapshotting then comparing the application sheet and
    // palette to show a refused skin left both as they were.
    void remember() {
        sheet_ = qApp->styleSheet();
        palette_ = QApplication::palette();
    }
    bool unchanged() const {
        return qApp->styleSheet() == sheet_ && QApplication::palette() == palette_;
    }
    // Passes the bytes and their length with empty or zero values for the other arguments; in
    // these cases 1 means applied and 0 refused.
    static int attach(const std::string& bytes) {
        return attach_(reinterpret_cast<const unsigned char*>(bytes.data()),
                       static_cast<int>(bytes.size()), "", 0, 0, 0);
    }

    struct Before {
        QImage window;
        QColor button;
        bool sheetEmpty;
    };
    // The static members are set once per suite and shared by every case, while sheet_ and
    // palette_ belong to each case.
    static inline std::string dir_;
    static inline QWidget* window_ = nullptr;
    static inline QPushButton* button_ = nullptr;
    static inline QTreeWidget* list_ = nullptr;
    static inline Before* before_ = nullptr;
    static inline SkinHAttachResFn attach_ = nullptr;
    static inline SkinHSetAeroFn setAero_ = nullptr;
    QString sheet_;
    QPalette palette_;
};

// The start-up sequence, through the library that the setup writes out.
TEST_F(SkinEngine, SkinThirtyChangesHowTheWindowLooks) {
    EXPECT_TRUE(before_->sheetEmpty);
    EXPECT_TRUE(qApp->styleSheet().contains(QLatin1String("QPushButton")));
    EXPECT_TRUE(qApp->styleSheet().contains(QLatin1String("QHeaderView::section")));
    EXPECT_EQ(list_->palette().color(QPalette::Highlight), QColor(0x3f, 0x8c, 0x7b));
    EXPECT_NE(button_->palette().color(QPalette::Button), before_->button);
    EXPECT_NE(window_->grab().toImage(), before_->window);
}

TEST_F(SkinEngine, BadSkinsChangeNothing) {
    const std::string good = bytesOf(12);
    std::string magic = good, check = good, props = good;
    magic[0] = 'X';
    // XOR 0x10 flips one bit of a check byte, so the header keeps its shape but no longer matches
    // the data.
    check[7] = static_cast<char>(check[7] ^ 0x10);
    props[11] = 0x01;
    // Every case must return 0 and leave the sheet and palette untouched, including input shorter
    // than the header and a good skin with bytes added after its end.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"wrong magic", magic},
        {"wrong check number", check},
        {"wrong properties", props},
        {"truncated", good.substr(0, good.size() - 9)},
        {"header only", good.substr(0, 15)},
        {"trailing junk", good + std::string(40, 'x')},
        {"not a skin", std::string("MZ\x90\x00 definitely not a skin", 26)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        remember();
        EXPECT_EQ(attach(bytes), 0);
        EXPECT_TRUE(unchanged());
    }
}

TEST_F(SkinEngine, NullPointerAndWrongSizesChangeNothing) {
    const std::string good = bytesOf(12);
    const auto* data = reinterpret_cast<const unsigned char*>(good.data());
    remember();
    EXPECT_EQ(attach_(nullptr, 0, "", 0, 0, 0), 0);
    EXPECT_EQ(attach_(nullptr, 1000, "", 0, 0, 0), 0);
    EXPECT_EQ(attach_(data, -1, "", 0, 0, 0), 0);
    // One byte short of the real length must be refused like a truncated skin.
    EXPECT_EQ(attach_(data, static_cast<int>(good.size()) - 1, "", 0, 0, 0), 0);
    EXPECT_TRUE(unchanged());
}

TEST_F(SkinEngine, EverySkinAppliesAndDiffers) {
    QSet<QString> sheets;
    for (int skin = 1; skin <= varnel::look::kBuiltInSkinCount; ++skin) {
        // Each skin replaces the sheet, so the set must hold one distinct sheet per skin.
        EXPECT_EQ(attach(bytesOf(skin)), 1) << skin;
        sheets.insert(qApp->styleSheet());
    }
    EXPECT_EQ(sheets.size(), varnel::look::kBuiltInSkinCount);
}

TEST_F(SkinEngine, TheGlassLookIsASwitch) {
    ASSERT_EQ(attach(bytesOf(30)), 1);
    const QString glass = qApp->styleSheet();
    EXPECT_TRUE(glass.contains(QLatin1String("rgba(")));
    // Turning the glass look off removes every rgba( colour; turning it on again must restore the
    // sheet exactly.
    EXPECT_EQ(setAero_(0), 1);
    EXPECT_FALSE(qApp->styleSheet().contains(QLatin1String("rgba(")));
    EXPECT_EQ(setAero_(1), 1);
    EXPECT_EQ(qApp->styleSheet(), glass);
}

// The skin's 9 points are a least size: a larger desktop font stays as large.
TEST_F(SkinEngine, TheSkinNeverMakesTheDesktopFontSmaller) {
    const QFont desktop = QApplication::font();
    // Pairs of desktop size and expected widget size: sizes of 9 and above are kept, and 7 is
    // raised to 9.
    const std::pair<double, double> cases[] = {{14, 14}, {10.5, 10.5}, {9, 9}, {7, 9}};
    for (const auto& [asked, shown] : cases) {
        SCOPED_TRACE(asked);
        QFont font = desktop;
        font.setPointSizeF(asked);
        QApplication::setFont(font);
        ASSERT_EQ(attach(bytesOf(30)), 1);
        EXPECT_DOUBLE_EQ(button_->font().pointSizeF(), shown);
        EXPECT_DOUBLE_EQ(list_->header()->font().pointSizeF(), shown);
    }
    // Restores the desktop font and reapplies skin 30, so later cases start from the state the
    // suite set up.
    QApplication::setFont(desktop);
    ASSERT_EQ(attach(bytesOf(30)), 1);
}

}  // namespace
