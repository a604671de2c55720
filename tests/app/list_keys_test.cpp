// What both windows' lists do beyond the right button: the address stays
// unshown, the keyboard opens the menu, and Enter or a double-click opens a row.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/search_window.h"
#include "app_fixture.h"

namespace varnel::test {
namespace {

// One window with rows in its list, whichever it is.
struct Shown {
    std::unique_ptr<QWidget> window;
    app::ListView* list = nullptr;
    QMenu* menu = nullptr;
};

struct WindowCase {
    const char* name;
    bool search;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class ListKeysTest : public AppTest, public ::testing::WithParamInterface<WindowCase> {
protected:
    Shown open() {
        Shown shown;
        if (GetParam().search) {
            auto window = std::make_unique<app::SearchWindow>(catalogue(), desktop);
            window->show();
            QTest::mouseClick(window->searchButton(), Qt::LeftButton);
            EXPECT_TRUE(waitIdle(*window));
            shown.list = window->resultList();
            shown.menu = window->menu();
            shown.window = std::move(window);
        } else {
            auto window = std::make_unique<app::MainWindow>(catalogue(), context());
            window->start();
            EXPECT_TRUE(waitIdle(*window));
            shown.list = window->novelList();
            shown.menu = window->menu();
            shown.window = std::move(window);
        }
        EXPECT_GE(shown.list->rowCount(), 2);
        shown.list->setFocus();
        return shown;
    }
    Text address(const Shown& shown, int row) const { return shown.list->address(row); }
};

// A row's address is kept with the row, never shown as a cell.
TEST_P(ListKeysTest, TheAddressIsNeverAColumn) {
    Shown shown = open();
    const int columns = shown.list->model()->columnCount();
    for (int c = 0; c < columns; ++c) {
        EXPECT_NE(shown.list->model()->headerData(c, Qt::Horizontal).toString(),
                  QString::fromUtf8("网址"));
        for (int r = 0; r < shown.list->rowCount(); ++r)
            EXPECT_NE(shown.list->cellText(r, c).rfind(base(), 0), 0u) << r << "," << c;
    }
    EXPECT_EQ(shown.list->address(0).rfind(base(), 0), 0u);
    // The first column starts at the window's left edge.
    EXPECT_LE(shown.list->viewport()->mapTo(shown.window.get(), QPoint(0, 0)).x(), 1);
}

// The Menu key and Shift+F10 act on the current row, selecting it first; the
// menu they open has its first item highlighted, so Enter takes it.
TEST_P(ListKeysTest, MenuKeyAndShiftF10OpenTheMenuOnTheCurrentRow) {
    Shown shown = open();
    struct Press {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    const Press presses[] = {{"Menu", Qt::Key_Menu, Qt::NoModifier, true},
                             {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, true},
                             {"F10", Qt::Key_F10, Qt::NoModifier, false},
                             {"Ctrl+F10", Qt::Key_F10, Qt::ControlModifier, false}};

    shown.list->selectionModel()->clear();
    for (const Press& press : presses) {
        QTest::keyClick(shown.list, press.key, press.modifiers);
        EXPECT_FALSE(shown.menu->isVisible()) << press.name << " with no current row";
    }

    for (const Press& press : presses) {
        SCOPED_TRACE(press.name);
        // Current, drawn so, but not selected.
        shown.list->selectionModel()->clear();
        shown.list->selectionModel()->setCurrentIndex(shown.list->model()->index(1, 0),
                                                      QItemSelectionModel::NoUpdate);
        QTest::keyClick(shown.list, press.key, press.modifiers);
        EXPECT_EQ(shown.menu->isVisible(), press.opens);
        if (press.opens) {
            EXPECT_EQ(shown.list->selectedRow(), 1);
            EXPECT_EQ(shown.menu->activeAction(), shown.menu->actions().first());
            // Under the row, inside the part of the list the window shows.
            const QPoint at = shown.list->selectedRowMenuPosition();
            const QRect row = shown.list->rowRect(1);
            EXPECT_EQ(shown.list->viewport()->mapFromGlobal(at).y(), row.bottom());
            EXPECT_GE(shown.window->mapFromGlobal(at).x(), 0);
            EXPECT_EQ(shown.menu->pos(), at);
        }
        shown.menu->hide();
    }
    // The Menu key, then Enter: the first item acts on that row.
    QTest::keyClick(shown.list, Qt::Key_Menu);
    ASSERT_TRUE(shown.menu->isVisible());
    QTest::keyClick(shown.menu, Qt::Key_Return);
    EXPECT_FALSE(shown.menu->isVisible());
    EXPECT_EQ(opened, std::vector<Text>{address(shown, 1)});
}

TEST_P(ListKeysTest, EnterAndDoubleClickOpenARowAsTheMenuDoes) {
    Shown shown = open();
    shown.list->selectionModel()->clear();
    QTest::keyClick(shown.list, Qt::Key_Return);
    EXPECT_TRUE(opened.empty());

    // Enter on a current row that is not selected selects it and opens it.
    shown.list->selectionModel()->setCurrentIndex(shown.list->model()->index(1, 0),
                                                  QItemSelectionModel::NoUpdate);
    QTest::keyClick(shown.list, Qt::Key_Return);
    EXPECT_EQ(shown.list->selectedRow(), 1);
    QTest::keyClick(shown.list, Qt::Key_Enter, Qt::KeypadModifier);
    const QPoint row0 = shown.list->rowRect(0).center();
    QTest::mouseDClick(shown.list->viewport(), Qt::LeftButton, {}, row0);
    // Below the last row: no row, nothing opened.
    QTest::mouseDClick(shown.list->viewport(), Qt::LeftButton, {},
                       QPoint(row0.x(), shown.list->viewport()->height() - 2));
    EXPECT_EQ(opened, (std::vector<Text>{address(shown, 1), address(shown, 1), address(shown, 0)}));
    EXPECT_FALSE(shown.menu->isVisible());
}

// Tab from the control before the list, then Enter: the first row opens.
TEST_P(ListKeysTest, TabIntoTheListThenEnterOpensTheFirstRow) {
    Shown shown = open();
    QWidget* window = shown.window.get();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    shown.list->selectionModel()->clear();
    QWidget* before = shown.list->previousInFocusChain();
    while (before != shown.list && !(before->isEnabled() && before->focusPolicy() & Qt::TabFocus))
        before = before->previousInFocusChain();
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), shown.list);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<Text>{address(shown, 0)});
    EXPECT_EQ(shown.list->selectedRow(), 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, ListKeysTest,
                         ::testing::Values(WindowCase{"Main", false}, WindowCase{"Search", true}),
                         [](const ::testing::TestParamInfo<WindowCase>& row) {
                             return row.param.name;
                         });

}  // namespace
}  // namespace varnel::test
