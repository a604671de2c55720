"""The program running natively under Wayland (weston's headless compositor).

Usage (inside tests/a11y/session.sh wayland):
    wayland_test.py VARNEL DEMO_SITE SITE_BASE OUT_DIR

Starts the real program with QT_QPA_PLATFORM=wayland against the demo site,
sees page 1's rows in the ranking (through the accessibility tree, which works
the same on Wayland) and on the compositor's output (weston-screenshooter),
opens the search window and searches, then ends the program as a session
does and sees it close its windows and exit normally. Leaves the pictures in
OUT_DIR/wayland-main.png and OUT_DIR/wayland-search.png.
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

import desktop as d

KEYWORD = "记"


def screenshot(out, name):
    """The compositor's whole output, as weston-screenshooter takes it."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["weston-screenshooter"], cwd=folder, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shots = glob.glob(os.path.join(folder, "*.png"))
        d.check(len(shots) == 1, f"weston-screenshooter left {shots}")
        path = os.path.join(out, name)
        shutil.move(shots[0], path)
    return path


def white_share(path):
    """The share of the output that is white: a list's background, where the
    compositor's own background is a grey pattern."""
    answer = subprocess.run(
        ["convert", path, "-fuzz", "2%", "-fill", "black", "+opaque", "white",
         "-format", "%[fx:mean]", "info:"],
        check=True, capture_output=True, text=True, timeout=30)
    return float(answer.stdout)


def main():
    varnel, demo_site, site_base, out = sys.argv[1:5]
    site = d.Site(demo_site, site_base, out)
    # Qt 6.4's Wayland client crashes on a compositor without a seat (weston
    # 10's headless backend has none) once a line edit draws its cursor: its
    # text-input context asks the missing seat. Qt's own compose context
    # stands in for the compositor's text input; a desktop always has a seat.
    program = d.Program(varnel, out, "wayland", {"QT_IM_MODULE": "compose"})
    try:
        app = d.application()
        # Native: Qt's Wayland platform, not X11 (there is no X display here).
        with open(f"/proc/{program.process.pid}/maps") as maps:
            d.check("libqwayland" in maps.read(), "the program does not run on Qt's Wayland platform")

        main_window = d.window(app, d.MAIN_TITLE)
        table = d.wait_for("the ranking's table", lambda: d.child(main_window, "table"))
        page1 = d.ranking_rows(site.fetch("click_top.php?1&page=1"))
        d.wait_for_rows(table, "排行榜第 1 页", page1)
        d.wait_for("every row of page 1", lambda: table.queryTable().nRows == len(page1))
        # Until the frame with the rows reaches the compositor's output.
        main_shot = os.path.join(out, "wayland-main.png")
        try:
            d.wait_for("the list on the compositor's output",
                       lambda: white_share(screenshot(out, "wayland-main.png")) > 0.1)
        except d.Failure:
            share = white_share(main_shot)
            raise d.Failure(f"the output shows no list ({share:.3f} of it white), see {main_shot}")

        d.press(d.child(main_window, "push button", "搜索小说"))
        search = d.window(app, d.SEARCH_TITLE)
        results_table = d.wait_for("the results table", lambda: d.child(search, "table"))
        d.child(search, "text").queryEditableText().setTextContents(KEYWORD)
        d.press(d.child(search, "push button", "搜索小说"))
        results = d.search_rows(site.fetch("search.php?",
                                           ("type=&keywords=" + KEYWORD).encode("utf-8")))
        d.check(len(results) >= 1, "the demo site found nothing to compare")
        d.wait_for_rows(results_table, "搜索结果", results)
        d.pump(0.3)  # a picture for people to look at; nothing is judged on it
        screenshot(out, "wayland-search.png")

        # Ended as a session ends it: both windows close, the program exits normally.
        status = program.terminate()
        d.check(status == 0, f"the program ended with status {status}")
        log = program.log()
        for broken in ("The Wayland connection broke", "protocol error", "Segmentation"):
            d.check(broken not in log, f"the program's log says {broken!r}:\n{log}")
    except d.Failure as error:
        print(f"FAILED: {error}\n--- the program's log:\n{program.log()}")
        return 1
    finally:
        if program.running():
            program.process.kill()
        site.close()
    print(f"longest wait: {d.longest_wait[0]:.1f} s, for {d.longest_wait[1]}")
    print(f"passed: page 1 and a search under Wayland, closed cleanly; pictures in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
