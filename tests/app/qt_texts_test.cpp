// Qt's own texts in the windows speak the program's language: the message
// box's button and the keyword box's edit menu, from Qt's Chinese translation.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <memory>
#include <vector>

#include "app/desktop.h"
#include "app/qt_translation.h"
#include "app/search_window.h"
#include "app_fixture.h"

namespace varnel::test {
namespace {

// A caption as the user reads it: without its accelerator ("复制(&C)", "&Copy")
// and without the shortcut a menu shows beside it ("\tCtrl+C").
QString bare(QString text) {
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    text.remove(QLatin1Char('&'));
    return text;
}

class QtTextsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        translation_ = app::installQtTranslation();
        ASSERT_NE(translation_, nullptr)
            << "Qt's Chinese translation (qtbase_zh_CN.qm, Debian's qt6-translations-l10n) "
               "is not installed";
    }

private:
    // Installed for the test, as the program keeps it for its life.
    std::unique_ptr<QTranslator> translation_;
};

TEST_F(QtTextsTest, TheMessageBoxButtonReadsQueDing) {
    app::SystemDesktop system;
    bool closed = false;
    system.showMessageBox(nullptr, "text", "title", [&closed] { closed = true; });
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible())
            box = found;
    }
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
    EXPECT_EQ(bare(box->button(QMessageBox::Ok)->text()), QString::fromUtf8("确定"));
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(closed);
}

TEST_F(QtTextsTest, TheKeywordBoxMenuReadsChinese) {
    app::SearchWindow window(catalogue(), desktop);
    const std::unique_ptr<QMenu> menu(window.keywordEdit()->createStandardContextMenu());
    std::vector<QString> captions;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) captions.push_back(bare(action->text()));
    }
    std::vector<QString> expected;
    for (const char* caption : {"撤消", "重做", "剪切", "复制", "粘贴", "删除", "全选"})
        expected.push_back(QString::fromUtf8(caption));
    EXPECT_EQ(captions, expected);
}

}  // namespace
}  // namespace varnel::test
