// What both windows' lists do beyond the right button: the hidden address
// column stays hidden, the keyboard opens the menu, and Enter or a
// double-click opens a row.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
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
            auto window = std::make_unique<app::SearchWindow>(catalogue());
            window->show();
            QTest::mouseClick(window->searchButton(), Qt::LeftButton);
            EXPECT_TRUE(waitIdle(*window));
            shown.list = window->resultList();
            shown.menu = window->menu();
            shown.window = std::move(window);
        } else {
            auto window = std::make_unique<app::MainWindow>(catalogue());
            window->start();
            EXPECT_TRUE(waitIdle(*window));
            shown.list = window->novelList();
            shown.menu = window->menu();
            shown.window = std::move(window);
        }
        EXPECT_GE(shown.list->topLevelItemCount(), 2);
        shown.list->setFocus();
        return shown;
    }
    Text address(const Shown& shown, int row) const {
        return app::fromQString(shown.list->topLevelItem(row)->text(0));
    }
};

void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
    QMouseEvent event(type, pos, widget->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST_P(ListKeysTest, TheAddressColumnCannotBeDraggedOrDoubleClickedIntoView) {
    Shown shown = open();
    QHeaderView* header = shown.list->header();
    QWidget* strip = header->viewport();
    // The grip between columns 0 and 1, at the window's left edge.
    const int edge = header->sectionViewportPosition(1);
    const QPoint grip(edge + 1, header->height() / 2);
    ASSERT_LE(strip->mapTo(shown.window.get(), grip).x(), 1);

    sendMouse(strip, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    sendMouse(strip, QEvent::MouseMove, grip + QPoint(150, 0), Qt::LeftButton);
    sendMouse(strip, QEvent::MouseButtonRelease, grip + QPoint(150, 0), Qt::NoButton);
    EXPECT_EQ(shown.list->columnWidth(0), 200);

    QTest::mouseDClick(strip, Qt::LeftButton, {}, grip);
    EXPECT_EQ(shown.list->columnWidth(0), 200);
    EXPECT_LE(shown.list->x() + shown.list->frameWidth() + shown.list->columnWidth(0), 0);
}

TEST_P(ListKeysTest, MenuKeyAndShiftF10OpenTheMenuOnTheSelectedRowOnly) {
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

    shown.list->clearSelection();
    for (const Press& press : presses) {
        QTest::keyClick(shown.list, press.key, press.modifiers);
        EXPECT_FALSE(shown.menu->isVisible()) << press.name << " with no row selected";
    }

    shown.list->setCurrentItem(shown.list->topLevelItem(1));
    for (const Press& press : presses) {
        SCOPED_TRACE(press.name);
        QTest::keyClick(shown.list, press.key, press.modifiers);
        EXPECT_EQ(shown.menu->isVisible(), press.opens);
        if (press.opens) {
            // Under the selected row, inside the part of the list the window shows.
            const QPoint at = shown.list->selectedRowMenuPosition();
            const QRect row = shown.list->visualItemRect(shown.list->topLevelItem(1));
            EXPECT_EQ(shown.list->viewport()->mapFromGlobal(at).y(), row.bottom());
            EXPECT_GE(shown.window->mapFromGlobal(at).x(), 0);
            EXPECT_EQ(shown.menu->pos(), at);
        }
        shown.menu->hide();
    }
    // The item chosen there acts on that row.
    shown.menu->actions().first()->trigger();
    EXPECT_EQ(opened, std::vector<Text>{address(shown, 1)});
}

TEST_P(ListKeysTest, EnterAndDoubleClickOpenARowAsTheMenuDoes) {
    Shown shown = open();
    shown.list->clearSelection();
    QTest::keyClick(shown.list, Qt::Key_Return);
    EXPECT_TRUE(opened.empty());

    shown.list->setCurrentItem(shown.list->topLevelItem(1));
    QTest::keyClick(shown.list, Qt::Key_Return);
    QTest::keyClick(shown.list, Qt::Key_Enter, Qt::KeypadModifier);
    const QPoint row0 = shown.list->visualItemRect(shown.list->topLevelItem(0)).center();
    QTest::mouseDClick(shown.list->viewport(), Qt::LeftButton, {}, row0);
    // Below the last row: no row, nothing opened.
    QTest::mouseDClick(shown.list->viewport(), Qt::LeftButton, {},
                       QPoint(row0.x(), shown.list->viewport()->height() - 2));
    EXPECT_EQ(opened, (std::vector<Text>{address(shown, 1), address(shown, 1), address(shown, 0)}));
    EXPECT_FALSE(shown.menu->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Windows, ListKeysTest,
                         ::testing::Values(WindowCase{"Main", false}, WindowCase{"Search", true}),
                         [](const ::testing::TestParamInfo<WindowCase>& row) {
                             return row.param.name;
                         });

}  // namespace
}  // namespace varnel::test
