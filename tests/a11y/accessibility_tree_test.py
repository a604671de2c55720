"""Both windows through the accessibility tree, as a screen reader finds them.

Usage (inside tests/a11y/session.sh x11):
    accessibility_tree_test.py VARNEL DEMO_SITE SITE_BASE OUT_DIR

Walks both windows and checks the role and name of every control, reads the
ranking's first rows cell by cell and compares them with the demo site's page,
presses "下一页" through its accessible action and sees page 2, takes the site
down and finds the failure notice (and its announcement), holds the next page
on a stand-in for the site and finds the list busy and hears the loading
notice, then opens the search window, checks it, searches and pages on. Leaves the trees it read in
OUT_DIR/tree-main.txt and OUT_DIR/tree-search.txt.
"""

import os
import sys
import urllib.parse

import desktop as d
from stand_in import StandIn

MAIN_BUTTONS = ["最新更新", "小说排行榜", "搜索小说", "下一页", "上一页"]
RANKING_HEADERS = ["书名", "最新章节", "作者", "时间"]
SEARCH_HEADERS = ["书名", "作者"]
# A keyword the demo site has two pages of results for.
KEYWORD = "记"


def no_address_in(table, site_base):
    """A row's address stays out of the tree: no cell, no header holds one."""
    for node in d.children(table):
        d.check(not node.name.startswith(site_base), f"the table holds an address: {node.name!r}")
    cells = table.queryTable()
    d.check(cells.nColumns == len(d.table_headers(table)), "columns and headers differ")


def check_main_window(main, site, site_base):
    d.check(main.getRoleName() == "frame", f"the main window is a {main.getRoleName()}")
    buttons = [c for c in d.children(main) if c.getRoleName() == "push button"]
    d.check([b.name for b in buttons] == MAIN_BUTTONS, f"buttons {[b.name for b in buttons]}")
    previous = d.child(main, "push button", "上一页")
    d.check("sensitive" not in d.states(previous), "上一页 is usable on page 1")

    table = d.wait_for("the ranking's table", lambda: d.child(main, "table"))
    page1 = d.ranking_rows(site.fetch("click_top.php?1&page=1"))
    d.check(len(page1) >= 3, f"the demo site's page 1 has {len(page1)} rows")
    d.wait_for_rows(table, "排行榜第 1 页", page1)
    d.wait_for("every row of page 1", lambda: table.queryTable().nRows == len(page1))
    d.check(d.table_headers(table) == RANKING_HEADERS, f"headers {d.table_headers(table)}")
    no_address_in(table, site_base)
    # Each cell knows its place, and the focusable list says what it shows.
    first = table.queryTable().getAccessibleAt(0, 0)
    d.check(first.getRoleName() == "table cell", f"a cell is a {first.getRoleName()}")
    d.check("focusable" in d.states(table), "the list cannot take the focus")
    return table


def check_next_page(main, table, site):
    """下一页 pressed through its accessible action does what a click does."""
    d.press(d.child(main, "push button", "下一页"))
    page2 = d.ranking_rows(site.fetch("click_top.php?1&page=2.html"))
    d.wait_for_rows(table, "排行榜第 2 页", page2)
    previous = d.child(main, "push button", "上一页")
    d.wait_for("上一页 usable on page 2", lambda: "sensitive" in d.states(previous))


def check_failure_notice(main, table, site, events):
    """With the site down, the next page's notice is announced and readable."""
    mark = events.mark()
    site.down()
    d.press(d.child(main, "push button", "下一页"))
    expected = "排行榜第 3 页：无法连接到网站。"
    notice = d.wait_for("the failure notice", lambda: d.child(main, "notification", expected))
    d.check("showing" in d.states(notice), "the notice is not showing")
    label = notice.getChildAtIndex(0)
    d.check(label is not None and label.getRoleName() == "label" and label.name == expected,
            "the notice holds no label with its text")
    d.check(table.name == "排行榜第 3 页", f"the list is named {table.name!r}")
    d.check(table.queryTable().nRows == 0, "the failed page left rows")
    d.check(table.description == expected, f"the list's description is {table.description!r}")
    d.wait_for("the notice's announcement",
               lambda: ("object:state-changed:showing", "notification", expected, 1)
               in events.since(mark))
    site.up()


def check_loading(main, table, site, events):
    """A page held on its way: the list is busy, the loading notice is
    announced, and once the page is in the list is no longer busy."""
    page = site.fetch("click_top.php?1&page=4.html")
    rows = d.ranking_rows(page)
    mark = events.mark()
    site.down()
    with StandIn(site.base, page) as stand_in:
        d.press(d.child(main, "push button", "下一页"))
        d.wait_for("the page request at the stand-in", lambda: stand_in.requests())
        d.wait_for("the list busy", lambda: "busy" in d.states(table))
        expected = "正在载入排行榜第 4 页…"
        d.wait_for("the loading notice's announcement",
                   lambda: ("object:state-changed:showing", "notification", expected, 1)
                   in events.since(mark))
        d.check("busy" in d.states(table), "the list stopped being busy while its page waits")
        d.check(table.description == expected, f"the list's description is {table.description!r}")
        stand_in.release()
        d.wait_for_rows(table, "排行榜第 4 页", rows)
        d.wait_for("the list no longer busy", lambda: "busy" not in d.states(table))
        d.check(d.child(main, "notification", expected) is None
                or "showing" not in d.states(d.child(main, "notification", expected)),
                "the loading notice stayed")
    site.up()


def check_focus_follows_rows(table, rows, events):
    """Moving in the list tells the screen reader of the cell the user sees
    (the title), never of its address."""
    mark = events.mark()
    table.queryComponent().grabFocus()
    d.wait_for("the list focused", lambda: "focused" in d.states(table))
    table.queryTable().addRowSelection(1)
    d.wait_for("the focus on row 2's title",
               lambda: ("object:state-changed:focused", "table cell", rows[1][0], 1)
               in events.since(mark))
    d.wait_for("row 2 selected",
               lambda: ("object:state-changed:selected", "table cell", rows[1][0], 1)
               in events.since(mark))
    focused = [e for e in events.since(mark) if e[0].endswith("focused") and e[3] == 1]
    d.check(all(not name.startswith("http") for _, _, name, _ in focused),
            f"the focus went to an address: {focused}")


def check_search_window(app, main, site, site_base, events):
    d.press(d.child(main, "push button", "搜索小说"))
    search = d.window(app, d.SEARCH_TITLE)
    d.check(search.getRoleName() == "frame", f"the search window is a {search.getRoleName()}")
    roles = [(c.getRoleName(), c.name) for c in d.children(search)]
    expected = [("label", "页数"), ("label", "页数："), ("push button", "上一页"),
                ("push button", "下一页"), ("table", "搜索结果"), ("push button", "搜索小说"),
                ("text", "小说名："), ("label", "小说名：")]
    d.check(roles == expected, f"the search window holds {roles}")
    page_label = d.child(search, "label", "页数")
    d.check(d.text_of(page_label) == "", "the page number shows before any paging")
    keyword = d.child(search, "text")
    labelled = [r for r in keyword.getRelationSet()
                if r.getRelationType() == d.pyatspi.RELATION_LABELLED_BY]
    d.check(labelled and labelled[0].getTarget(0).name == "小说名：",
            "the keyword box is not labelled by 小说名：")
    table = d.child(search, "table")
    d.check(d.table_headers(table) == SEARCH_HEADERS, f"headers {d.table_headers(table)}")
    d.check(table.queryTable().nRows == 0, "the new search window lists rows")

    # Type the keyword as a screen reader's user does, and search.
    keyword.queryEditableText().setTextContents(KEYWORD)
    d.press(d.child(search, "push button", "搜索小说"))
    body = ("type=&keywords=" + KEYWORD).encode("utf-8")
    results = d.search_rows(site.fetch("search.php?", body))
    d.check(len(results) >= 1, "the demo site found nothing to compare")
    d.wait_for_rows(table, "搜索结果", results)
    no_address_in(table, site_base)
    check_focus_follows_rows(table, results, events)

    d.press(d.child(search, "push button", "下一页"))
    page2 = d.search_rows(site.fetch(
        "search.php?keywords=" + urllib.parse.quote(KEYWORD) + "&type=0&page=2"))
    d.check(len(page2) >= 1, "the demo site has no second result page to compare")
    d.wait_for_rows(table, "搜索结果第 2 页", page2)
    try:
        d.wait_for("the page number 2", lambda: d.text_of(page_label) == "2")
    except d.Failure as error:
        raise d.Failure(f"{error}; it reads {d.text_of(page_label)!r}, named {page_label.name!r}")
    return search


def main():
    varnel, demo_site, site_base, out = sys.argv[1:5]
    site = d.Site(demo_site, site_base, out)
    events = d.Events("object:state-changed:showing", "object:state-changed:focused",
                      "object:state-changed:selected")
    program = d.Program(varnel, out, "xcb")
    try:
        app = d.application()
        main_window = d.window(app, d.MAIN_TITLE)
        table = check_main_window(main_window, site, site_base)
        check_next_page(main_window, table, site)
        with open(os.path.join(out, "tree-main.txt"), "w") as f:
            d.dump(main_window, f)
        check_failure_notice(main_window, table, site, events)
        with open(os.path.join(out, "tree-main-failed.txt"), "w") as f:
            d.dump(main_window, f)
        check_loading(main_window, table, site, events)
        search = check_search_window(app, main_window, site, site_base, events)
        with open(os.path.join(out, "tree-search.txt"), "w") as f:
            d.dump(search, f)
        status = program.terminate()
        d.check(status == 0, f"the program ended with status {status}")
    except d.Failure as error:
        print(f"FAILED: {error}\n--- the program's log:\n{program.log()}")
        return 1
    finally:
        if program.running():
            program.process.kill()
        site.close()
    print(f"longest wait: {d.longest_wait[0]:.1f} s, for {d.longest_wait[1]}")
    print("passed: roles and names, the ranking's rows, 下一页 pressed, the failure notice "
          f"announced, the list busy and the loading notice announced, the search window; "
          f"trees in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
