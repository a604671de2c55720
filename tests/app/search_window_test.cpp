/*
 * Tests the search dialog against the fixture's loopback site: its layout and captions, focus and
 * Tab order, which keys start a search, how the paging buttons build their addresses and move the
 * shared page counter, how failures are reported, the result list's context menu, and how keywords
 * reach the site as bytes. Most tests build a SearchWindow on the fixture's catalogue and desktop,
 * drive it with QTest clicks and keys, wait with waitIdle, then check the recorded requests, the
 * widgets and app::programState. Tests that go through MainWindow do their checks inside
 * inModalLoop, because onSearchNovels shows the dialog modally and returns only once it closes.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <utility>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/search_window.h"
#include "app_fixture.h"
#include "catalogue/loaders.h"
#include "tests/support/loopback_server.h"
#include "text/codepage.h"

namespace varnel::test {
namespace {

using app::MainWindow;
using app::SearchWindow;

// "小说" in UTF-8, as the site takes it in a form, and in an address, where
// the request line carries it percent-encoded.
const std::string kNovelUtf8 = "\xE5\xB0\x8F\xE8\xAF\xB4";
const std::string kNovelInAnAddress = "%E5%B0%8F%E8%AF%B4";

// Adds nothing to AppTest; the parameterised fixtures below derive from it so that every test here
// shares AppTest's server, desktop, message and opened-address records.
class SearchWindowTest : public AppTest {};

TEST_F(SearchWindowTest, LayoutNamesAndCaptions) {
    SearchWindow window(catalogue(), desktop);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Varnel小说搜索"));
    // One row per control: its object name, its caption as UTF-8, and its geometry in window
    // coordinates.
    struct Expected {
        const char* name;
        const char* caption;
        QRect geometry;
    };
    const Expected controls[] = {
        {"标签_页数", "", {286, 203, 24, 16}},         {"标签2", "页数：", {248, 204, 40, 16}},
        {"按钮_上", "上一页", {236, 224, 64, 32}},     {"按钮_下", "下一页", {309, 224, 64, 32}},
        {"按钮_小说", "搜索小说", {162, 224, 64, 32}}, {"编辑框_小说", "", {46, 229, 108, 24}},
        {"标签1", "小说名：", {2, 224, 44, 32}},
    };
    // Each control is looked up by object name, so renaming one in the window fails here with the
    // name in the message.
    for (const Expected& e : controls) {
        auto* widget = window.findChild<QWidget*>(QString::fromUtf8(e.name));
        ASSERT_NE(widget, nullptr) << e.name;
        EXPECT_EQ(widget->geometry(), e.geometry) << e.name;
        EXPECT_TRUE(window.rect().contains(widget->geometry())) << e.name;
        QString text;
        // At most one of the three casts succeeds; a control of any other type leaves text empty
        // and can then only match an empty caption.
        if (auto* b = qobject_cast<QPushButton*>(widget)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(widget)) text = l->text();
        if (auto* t = qobject_cast<QLineEdit*>(widget)) text = t->text();
        EXPECT_EQ(text, QString::fromUtf8(e.caption)) << e.name;
    }
    auto* list = window.findChild<app::ListView*>(QString::fromUtf8("超级列表框_搜小说"));
    ASSERT_NE(list, nullptr);
    // The list starts at x = -1, one pixel outside the window, so it cannot pass the containment
    // check above; only its right edge is checked against the window.
    EXPECT_EQ(list->geometry(), QRect(-1, 0, 376, 200));
    const char* titles[] = {"书名", "作者"};
    const int widths[] = {200, 160};
    ASSERT_EQ(list->model()->columnCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list->model()->headerData(i, Qt::Horizontal), QString::fromUtf8(titles[i]));
        EXPECT_EQ(list->columnWidth(i), widths[i]);
    }
    EXPECT_LE(list->geometry().right(), window.rect().right());
    // Other tests reach these two actions through visitAction and firstPageAction, so their order
    // here is the order they are expected in.
    ASSERT_EQ(window.menu()->actions().size(), 2);
    EXPECT_EQ(window.menu()->actions()[0]->text(), QString::fromUtf8("访问网址"));
    EXPECT_EQ(window.menu()->actions()[1]->text(), QString::fromUtf8("返回第一页"));
    // Building the window, without showing it, leaves the search page at 1.
    EXPECT_EQ(app::programState.searchPage, 1);
}

// Typing goes to the keyword box at once, and Tab runs keyword box, "搜索小说",
// "上一页", "下一页", list.
TEST_F(SearchWindowTest, OpensWithTheFocusInTheKeywordBoxAndTabsInReadingOrder) {
    SearchWindow window(catalogue(), desktop);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus must already be in the keyword box, with no click, so that the first keys typed
    // land there.
    ASSERT_EQ(QApplication::focusWidget(), window.keywordEdit());
    QTest::keyClicks(QApplication::focusWidget(), "abc ");
    EXPECT_EQ(window.keywordEdit()->text(), "abc ");
    // Typing alone sends nothing, and the trailing space is kept as typed.
    EXPECT_TRUE(server.requests().empty());

    // The list ends with the keyword box, so the last Tab proves focus wraps from the result list
    // back to the box.
    const std::vector<QWidget*> order = {window.searchButton(), window.previousButton(),
                                         window.nextButton(), window.resultList(),
                                         window.keywordEdit()};
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
    // Shift+Tab from the keyword box goes back to the list, the reverse of that wrap.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.resultList());
}

// Tab to a button, then Enter: it is clicked once, in either window.
TEST_F(SearchWindowTest, TabToAButtonThenEnterClicksItOnce) {
    SearchWindow search(catalogue(), desktop);
    search.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&search));
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), search.searchButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitIdle(search));
    // Exactly one request shows the Enter on the focused button gave one search and no second one.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, "type=&keywords=abc");
    // The keypad's Enter on "下一页".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), search.nextButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitIdle(search));
    // The earlier search leaves the keyword "abc" for paging, and one Next moves the page from 1
    // to 2.
    EXPECT_EQ(lastTarget(), "/search.php?keywords=abc&type=0&page=2");
    search.close();

    MainWindow main(catalogue(), context());
    main.start();
    ASSERT_TRUE(waitIdle(main));
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // The focus is given as a Tab would give it, so the main window's button is in the same state
    // as the search window's.
    main.nextButton()->setFocus(Qt::TabFocusReason);
    const std::size_t before = server.requests().size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitIdle(main));
    EXPECT_EQ(server.requests().size(), before + 1);
    // The ranking page address ends in ".html", unlike the search paging address.
    EXPECT_EQ(lastTarget(), "/click_top.php?1&page=2.html");
    EXPECT_EQ(app::programState.rankingPage, 2);
}

// Escape closes the window like any dialog's; an unsent keyword goes with it
// and the keyword of the last search stays.
TEST_F(SearchWindowTest, EscapeClosesTheWindowAndKeepsTheLastSearchsKeyword) {
    // Stands for the keyword of a search sent before the window opened.
    app::programState.searchKeyword = "sent";
    SearchWindow window(catalogue(), desktop);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClicks(window.keywordEdit(), "unsent");
    QTest::keyClick(window.keywordEdit(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    // Escape leaves the dialog with the Rejected result, the same one reject() gives.
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_TRUE(server.requests().empty());
    // The typed "unsent" is never stored; only a sent search replaces the stored keyword.
    EXPECT_EQ(app::programState.searchKeyword, "sent");
}

struct SubmitCase {
    const char* name;
    int key;  // 0: the "搜索小说" button
    Qt::KeyboardModifiers modifiers;
    // Whether the trigger must start a request; the other fields are only checked when a key, not
    // the button, is the trigger.
    bool searches;
    // What the edit box does with the key: its text afterwards (UTF-8), and
    // whether it keeps the focus.
    const char* textAfter = "小说";
    bool keepsFocus = true;
};

// Lets gtest print the case by its name instead of the struct's raw bytes.
void PrintTo(const SubmitCase& c, std::ostream* os) { *os << c.name; }

class SearchSubmitTest : public SearchWindowTest,
                         public ::testing::WithParamInterface<SubmitCase> {};

TEST_P(SearchSubmitTest, PostsTheUtf8KeywordUnencoded) {
    const SubmitCase& c = GetParam();
    SearchWindow window(catalogue(), desktop);
    window.show();
    // The keyword is set directly, with no typing, so only the trigger below differs between
    // cases.
    window.keywordEdit()->setText(QString::fromUtf8("小说"));
    window.keywordEdit()->setFocus();
    if (c.key == 0) {
        QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    } else {
        // The key is stored as an int so that 0 can mean the button.
        QTest::keyClick(window.keywordEdit(), static_cast<Qt::Key>(c.key), c.modifiers);
        // The key reached the edit box and did there what it does anywhere.
        EXPECT_EQ(window.keywordEdit()->text().toStdString(), c.textAfter);
        EXPECT_EQ(window.focusWidget() == window.keywordEdit(), c.keepsFocus);
    }
    // Checked before waiting: a trigger that searches must have started its request by the time
    // the click or key returns.
    EXPECT_EQ(window.busy(), c.searches);
    ASSERT_TRUE(waitIdle(window));
    const auto requests = server.requests();
    // Keys that do not search leave no request, no stored keyword and the window open.
    if (!c.searches) {
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(app::programState.searchKeyword, "");
        EXPECT_TRUE(window.isVisible());
        return;
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The POST goes to the bare "?" address; the keyword travels only in the body, as raw UTF-8
    // bytes, not percent-encoded.
    EXPECT_EQ(requests[0].target, "/search.php?");
    EXPECT_EQ(requests[0].body, "type=&keywords=" + kNovelUtf8);
    EXPECT_EQ(app::programState.searchKeyword, kNovelUtf8);
    const auto* list = window.resultList();
    // The fixture site answers a search with two rows.
    ASSERT_EQ(list->rowCount(), 2);
    // Column 0 holds the book's address; columns 1 and 2 hold title and author as GBK bytes, hence
    // utf8ToGbk.
    EXPECT_EQ(column(list, 0)[0], base() + "book/post_1");
    EXPECT_EQ(column(list, 1)[0], utf8ToGbk("前小说post_1"));
    EXPECT_EQ(column(list, 2)[1], utf8ToGbk("作者甲"));
    // A search moves neither the page nor the label.
    EXPECT_EQ(app::programState.searchPage, 1);
    // The page label stays empty until a paging press loads a page.
    EXPECT_EQ(window.pageLabel()->text(), "");
}

// Tab moves the focus away and so sets keepsFocus false; the letter and the space only edit the
// text and start nothing.
INSTANTIATE_TEST_SUITE_P(
    Triggers, SearchSubmitTest,
    ::testing::Values(SubmitCase{"Button", 0, Qt::NoModifier, true},
                      SubmitCase{"Return", Qt::Key_Return, Qt::NoModifier, true},
                      SubmitCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, true},
                      SubmitCase{"LetterIgnored", Qt::Key_A, Qt::NoModifier, false, "小说a"},
                      SubmitCase{"TabIgnored", Qt::Key_Tab, Qt::NoModifier, false, "小说", false},
                      SubmitCase{"SpaceIgnored", Qt::Key_Space, Qt::NoModifier, false, "小说 "}),
    [](const ::testing::TestParamInfo<SubmitCase>& row) { return row.param.name; });

// The window is never shown: a click on the hidden button still searches.
TEST_F(SearchWindowTest, EmptyEditBoxStillSearches) {
    app::programState.searchKeyword = "old";
    SearchWindow window(catalogue(), desktop);
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // An empty box still posts the field with an empty value and replaces "old" with the empty
    // keyword.
    EXPECT_EQ(requests[0].body, "type=&keywords=");
    EXPECT_EQ(app::programState.searchKeyword, "");
}

struct SearchPagingCase {
    const char* name;
    const char* keywordUtf8;  // searchKeyword before the presses
    const char* presses;      // N next, P previous, F "返回第一页"
    // The page numbers requested, in order, as the addresses carry them.
    std::vector<std::string> pages;
    // The label's text once every page has loaded, which is the last requested page's number.
    const char* label;
    int searchPage;
    const char* sentKeyword = nullptr;  // as the address carries it; keywordUtf8 when null
};

void PrintTo(const SearchPagingCase& c, std::ostream* os) { *os << c.name; }

class SearchPagingTest : public SearchWindowTest,
                         public ::testing::WithParamInterface<SearchPagingCase> {};

// The presses come one after another without waiting for the pages: each
// moves the page as it is made, and its page loads in its turn and shows its
// number in the label then.
TEST_P(SearchPagingTest, RequestsLabelAndPage) {
    const SearchPagingCase& c = GetParam();
    // Paging takes its keyword from the stored one; the text put in the box next is never sent, as
    // the expected addresses show.
    app::programState.searchKeyword = c.keywordUtf8;
    SearchWindow window(catalogue(), desktop);
    window.keywordEdit()->setText("typed but not searched");
    // The presses are made back to back, with no waiting, so several requests can be queued before
    // the first page arrives.
    for (const char* p = c.presses; *p; ++p) {
        if (*p == 'N') QTest::mouseClick(window.nextButton(), Qt::LeftButton);
        if (*p == 'P') QTest::mouseClick(window.previousButton(), Qt::LeftButton);
        if (*p == 'F') window.firstPageAction()->trigger();
    }
    ASSERT_TRUE(waitIdle(window));
    std::vector<std::string> expected;
    const std::string keyword = c.sentKeyword ? c.sentKeyword : c.keywordUtf8;
    for (const std::string& page : c.pages) {
        expected.push_back("/search.php?keywords=" + keyword + "&type=0&page=" + page);
    }
    EXPECT_EQ(server.targets(), expected);
    EXPECT_EQ(window.pageLabel()->text(), QString::fromUtf8(c.label));
    EXPECT_EQ(app::programState.searchPage, c.searchPage);
    // No case here may raise a message box.
    EXPECT_TRUE(messages.empty());
}

// Traced: from page 1, P asks for page 0; a second P on page 0 only resets the page to 1 and sends
// nothing, so "PP" sends one request and ends on 1; a third P asks for 0 again; "PPN" goes 0, 1,
// then asks for 2; "NNF" asks for 2, 3, then 1 from the menu. "&" and "=" in the keyword are
// percent-encoded in the address.
INSTANTIATE_TEST_SUITE_P(
    Presses, SearchPagingTest,
    ::testing::Values(
        SearchPagingCase{"NextBeforeAnySearch", "", "N", {"2"}, "2", 2},
        SearchPagingCase{"PreviousOnPageOneRequestsPageZero", "abc", "P", {"0"}, "0", 0},
        SearchPagingCase{"SecondPreviousOnlyResetsToOne", "abc", "PP", {"0"}, "0", 1},
        SearchPagingCase{"ThirdPreviousRequestsPageZeroAgain", "abc", "PPP", {"0", "0"}, "0", 0},
        SearchPagingCase{"NextAfterResetRequestsPageTwo", "abc", "PPN", {"0", "2"}, "2", 2},
        SearchPagingCase{"FirstPageFromMenu", "abc", "NNF", {"2", "3", "1"}, "1", 1},
        SearchPagingCase{"KeywordFormBytesEncoded", "a&b=c", "N", {"2"}, "2", 2, "a%26b%3Dc"},
        SearchPagingCase{
            "ChineseKeywordAsUtf8", "小说", "NP", {"2", "1"}, "1", 1, "%E5%B0%8F%E8%AF%B4"}),
    [](const ::testing::TestParamInfo<SearchPagingCase>& row) { return row.param.name; });

// Two Next presses take the page to 3; the search then runs with the new keyword while the page
// stays at 3.
TEST_F(SearchWindowTest, SearchAfterPagingKeepsLabelAndPagesOnWithNewKeyword) {
    app::programState.searchKeyword = "abc";
    SearchWindow window(catalogue(), desktop);
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    window.keywordEdit()->setText(QString::fromUtf8("小说"));
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    // A search changes neither the label nor the page, so the label still says "3" after the new
    // rows arrive.
    EXPECT_EQ(window.pageLabel()->text(), "3");
    EXPECT_EQ(column(window.resultList(), 0)[0], base() + "book/post_1");
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    // The next page after the search is 4, and it carries the new keyword, percent-encoded.
    EXPECT_EQ(lastTarget(), "/search.php?keywords=" + kNovelInAnAddress + "&type=0&page=4");
}

TEST_F(SearchWindowTest, FailedRequestsSayTheSiteFailed) {
    SearchWindow window(catalogue(), desktop);
    window.keywordEdit()->setText("abc");
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    ASSERT_EQ(window.resultList()->rowCount(), 2);
    // From here every request fails to connect.
    server.stop();

    // A failed search keeps the rows, says the site failed, still takes the keyword.
    window.keywordEdit()->setText("xyz");
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    // The failed search clears nothing: the earlier two rows stay.
    EXPECT_EQ(window.resultList()->rowCount(), 2);
    ASSERT_EQ(messages.size(), 1u);
    // Messages are stored as GBK bytes, so they are converted before comparing with UTF-8 text.
    EXPECT_EQ(gbkToUtf8(messages[0].text), "搜索：无法连接到网站。");
    EXPECT_EQ(messages[0].title, catalogue::kNoticeTitle);
    // The keyword is stored even though its search failed, so paging uses it.
    EXPECT_EQ(app::programState.searchKeyword, "xyz");

    // A failed result page shows that page: empty, and told; page and label
    // name it.
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    // Unlike a failed search, a failed page empties the list.
    EXPECT_EQ(window.resultList()->rowCount(), 0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(gbkToUtf8(messages[1].text), "搜索结果第 2 页：无法连接到网站。");
    // The page and its label still move to 2, the page that failed.
    EXPECT_EQ(app::programState.searchPage, 2);
    EXPECT_EQ(window.pageLabel()->text(), "2");
}

TEST_F(SearchWindowTest, ErrorAnswerIsToldNotTakenForNoResult) {
    // An empty Text makes the fixture's server answer every request with an error status.
    server.setPages([](const RecordedRequest&) { return Text(); });  // 404 for everything
    SearchWindow window(catalogue(), desktop);
    window.keywordEdit()->setText("abc");
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(gbkToUtf8(messages[0].text), "搜索：网站返回了错误 404。");
    // The error is reported as such, not as the message for a search that found nothing.
    EXPECT_NE(messages[0].text, catalogue::kNoNovelFoundMessage);
}

TEST_F(SearchWindowTest, MenuOnlyWithSelectionAndVisitHandsOverColumnZero) {
    SearchWindow window(catalogue(), desktop);
    window.show();
    app::ListView* list = window.resultList();
    // A right-click on the list while it has no rows opens no menu.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, QPoint(300, 100));
    EXPECT_FALSE(window.menu()->isVisible());

    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    ASSERT_EQ(list->rowCount(), 2);
    // With rows present but nothing selected, a right-click still opens no menu.
    list->clearSelection();
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, QPoint(300, 150));
    EXPECT_FALSE(window.menu()->isVisible());

    // A right-click on row 1 selects it and opens the menu.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, list->rowRect(1).center());
    EXPECT_TRUE(window.menu()->isVisible());
    window.visitAction()->trigger();
    // Triggering the action in code leaves the popup showing, so it is hidden by hand.
    window.menu()->hide();
    // Visiting hands row 1's column-0 address to the desktop.
    EXPECT_EQ(opened, std::vector<Text>{base() + "book/post_2"});
}

// The keyword is the text the box held at the click: what is typed while its
// rows come in stays in the box for the next search.
TEST_F(SearchWindowTest, TextTypedDuringTheRowsIsTheNextSearchsKeyword) {
    SearchWindow window(catalogue(), desktop);
    window.show();
    window.keywordEdit()->setText("sent");
    window.keywordEdit()->setFocus();
    bool typed = false;
    // Types one character when the first rows arrive; std::exchange makes later insertions do
    // nothing.
    QObject::connect(window.resultList()->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        if (std::exchange(typed, true)) return;
        QTest::keyClicks(window.keywordEdit(), "x");
    });
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    ASSERT_TRUE(typed);
    // The character typed while the rows came in stays in the box.
    EXPECT_EQ(window.keywordEdit()->text(), "sentx");
    // The stored keyword is the box's text at the click, before the rows arrived.
    EXPECT_EQ(app::programState.searchKeyword, "sent");
    // Next is pressed before the new search, so it pages with the stored "sent"; the search that
    // follows sends "sentx" from the box.
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body, "type=&keywords=sent");
    EXPECT_EQ(requests[1].target, "/search.php?keywords=sent&type=0&page=2");
    EXPECT_EQ(requests[2].body, "type=&keywords=sentx");
    EXPECT_EQ(app::programState.searchKeyword, "sentx");
}

// Through the main window, as the user gets there: modal, fresh each time.
TEST_F(SearchWindowTest, ReopeningKeepsTheKeywordAndResetsTheRest) {
    app::MainWindow main(catalogue(), context());
    int opening = 0;
    QObject::connect(&main, &app::MainWindow::searchWindowOpened, [&](SearchWindow* search) {
        SearchWindow& window = *search;
        ++opening;
        // opening is captured by value, so each modal loop keeps its own count even if the slot
        // runs again.
        inModalLoop(&window, [&window, opening] {
            if (opening == 1) {
                // First opening: search, then two Next presses, asking for pages 2 and 3.
                window.keywordEdit()->setText("abc");
                QTest::mouseClick(window.searchButton(), Qt::LeftButton);
                QTest::mouseClick(window.nextButton(), Qt::LeftButton);
                QTest::mouseClick(window.nextButton(), Qt::LeftButton);
                EXPECT_TRUE(waitIdle(window));
            } else {
                // Second opening: a new window with an empty box, label and list, and the page
                // back at 1, though the stored keyword is still "abc".
                EXPECT_EQ(window.keywordEdit()->text(), "");
                EXPECT_EQ(window.pageLabel()->text(), "");
                EXPECT_EQ(window.resultList()->rowCount(), 0);
                EXPECT_EQ(app::programState.searchPage, 1);
                // Next from the reset page asks for page 2 with the stored keyword.
                QTest::mouseClick(window.nextButton(), Qt::LeftButton);
                EXPECT_TRUE(waitIdle(window));
            }
            window.close();
        });
    });
    // Each call returns only once its window has closed, so the second window opens after the
    // first is gone.
    main.onSearchNovels();
    main.onSearchNovels();
    EXPECT_EQ(opening, 2);
    EXPECT_EQ(app::programState.searchKeyword, "abc");
    // The second window's Next sends "abc", kept from the first opening.
    EXPECT_EQ(lastTarget(), "/search.php?keywords=abc&type=0&page=2");
}

// A keyword code page 936 lacks, typed into the box, reaches the site as its
// UTF-8 bytes, in the form and in the paging address alike (percent-encoded
// there, as the request line is ASCII), with the form's few bytes
// percent-encoded; never as "?".
struct TypedKeywordCase {
    const char* name;
    const char* typed;      // UTF-8
    std::string sent;       // as the form carries it
    std::string inAddress;  // as the paging address's request line carries it
};

void PrintTo(const TypedKeywordCase& c, std::ostream* os) { *os << c.name; }

class TypedKeywordTest : public SearchWindowTest,
                         public ::testing::WithParamInterface<TypedKeywordCase> {};

// A LoopbackServer of the test's own records the raw request line, so the exact percent-encoding
// of the paging address can be checked.
TEST_P(TypedKeywordTest, ReachesTheSiteAsUtf8) {
    const TypedKeywordCase& c = GetParam();
    LoopbackServer site;
    app::SiteLink siteLink(site.base() + "/");
    SearchWindow window(siteLink.catalogue(), desktop);
    window.show();
    window.keywordEdit()->setFocus();
    // QTest::keyClicks() takes Latin-1 alone: the same clicks, one a character,
    // with the character as the key's text (a surrogate pair in one key).
    const QString typed = QString::fromUtf8(c.typed);
    // A high surrogate and the unit after it are sent as one key, so a character outside the basic
    // plane arrives whole.
    for (qsizetype i = 0; i < typed.size();) {
        const qsizetype units = typed.at(i).isHighSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, window.keywordEdit(), Qt::Key_unknown,
                            typed.mid(i, units), Qt::NoModifier);
        i += units;
    }
    ASSERT_EQ(window.keywordEdit()->text(), typed);
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    // Next is pressed straight after the search, with no wait; the paging address then takes the
    // keyword the search stored.
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));

    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "POST /search.php? HTTP/1.1");
    EXPECT_EQ(requests[0].body, "type=&keywords=" + c.sent);
    EXPECT_EQ(requests[1].requestLine,
              "GET /search.php?keywords=" + c.inAddress + "&type=0&page=2 HTTP/1.1");
    // The stored keyword is the typed text's UTF-8 bytes, unchanged.
    EXPECT_EQ(app::programState.searchKeyword, std::string(c.typed));
}

// In the mixed case, only the space and "&" are percent-encoded in the form, while the other bytes
// stay raw; in the address, every non-ASCII byte is percent-encoded too.
INSTANTIATE_TEST_SUITE_P(
    OutsideCodePage936, TypedKeywordTest,
    ::testing::Values(
        TypedKeywordCase{"Hangul", "한국", "\xED\x95\x9C\xEA\xB5\xAD", "%ED%95%9C%EA%B5%AD"},
        TypedKeywordCase{"Emoji", "😀", "\xF0\x9F\x98\x80", "%F0%9F%98%80"},
        TypedKeywordCase{"ExtensionB", "𠮷", "\xF0\xA0\xAE\xB7", "%F0%A0%AE%B7"},
        TypedKeywordCase{"MixedWithFormBytes", "한 & 😀", "\xED\x95\x9C%20%26%20\xF0\x9F\x98\x80",
                         "%ED%95%9C%20%26%20%F0%9F%98%80"}),
    [](const ::testing::TestParamInfo<TypedKeywordCase>& row) { return row.param.name; });

}  // namespace
}  // namespace varnel::test
