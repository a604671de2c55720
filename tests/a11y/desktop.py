"""The program as a screen reader's user meets it, for the session tests.

Starts the demo site where the program looks for the site, starts the real
program against it, and reads and drives the program's windows through the
accessibility tree (AT-SPI, with python3-pyatspi), as a screen reader does. Runs inside tests/a11y/session.sh, which provides the display, the
session bus and the accessibility bus.
"""

import html.parser
import os
import re
import signal
import socket
import subprocess
import time
import urllib.request

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

MAIN_TITLE = "Varnel小说阅读软件"
SEARCH_TITLE = "Varnel小说搜索"
# Waits are long: the program may run under AddressSanitizer on a busy machine,
# where the longest seen took 12 s.
TIMEOUT = 60.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def pump(seconds=0.0):
    """Lets AT-SPI events arrive for a while (at least one round)."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


# The longest wait so far and what it was for: how close a run came to a bound.
longest_wait = (0.0, "")


def wait_for(what, probe, timeout=TIMEOUT):
    """Polls probe() until it gives something true; returns that."""
    global longest_wait
    start = time.monotonic()
    end = start + timeout
    last = None
    while True:
        pump()
        try:
            value = probe()
            if value:
                longest_wait = max(longest_wait, (time.monotonic() - start, what))
                return value
        except (GLib.Error, LookupError, ValueError, AttributeError, Failure) as error:
            last = error
        if time.monotonic() >= end:
            raise Failure(f"timed out waiting for {what}" + (f" (last: {last})" if last else ""))
        time.sleep(0.05)


# --- The site: the demo site on the program's address. ---


def _can_listen_on_ipv6_loopback():
    """Whether ::1 can be bound: a kernel without IPv6 has no such address."""
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as probe:
            probe.bind(("::1", 0))
        return True
    except OSError:
        return False


class Site:
    """The demo site where the program looks for the site (its pages name
    that address in their links, as the program's row patterns expect). It
    can be taken down and brought back on the same address."""

    # The loopback bases the demo site can serve, as ./run.sh reads them: on
    # 127.0.0.1, localhost or [::1], with or without a port. The session's
    # network namespace owns each of them alone; the demo site listens on the
    # host as named (for localhost, the first address the name gives), so its
    # pages link to the base the program asks.
    LOOPBACK_BASE = re.compile(r"http://(127\.0\.0\.1|localhost|\[::1\])(?::(\d+))?/")

    def __init__(self, demo_site, site_base, out):
        found = Site.LOOPBACK_BASE.fullmatch(site_base)
        check(found is not None,
              f"the program asks {site_base}, not 127.0.0.1, localhost or [::1]")
        host = found.group(1).strip("[]")
        port = found.group(2) or "80"
        if host == "::1" and not _can_listen_on_ipv6_loopback():
            print(f"SKIPPED: the program asks {site_base}, and ::1 cannot be listened on here")
            raise SystemExit(77)
        self.base = site_base
        self._command = [demo_site, "--host", host, "--port", port]
        self._log = open(os.path.join(out, "demo-site.log"), "a")
        self.process = None
        self.up()

    def up(self):
        self.process = subprocess.Popen(
            self._command, stdout=subprocess.PIPE, stderr=self._log, text=True
        )
        line = self.process.stdout.readline()
        check(f"listening on {self.base}" in line, f"the demo site did not start: {line!r}")

    def down(self):
        """Nothing listens at the site's address any more; the connection the
        program keeps goes with the site."""
        self.process.terminate()
        self.process.wait(timeout=10)

    def close(self):
        if self.process.poll() is None:
            self.down()

    def fetch(self, path, body=None):
        """A page of the site, as text."""
        with urllib.request.urlopen(self.base + path, data=body, timeout=10) as answer:
            raw = answer.read()
            charset = (answer.headers.get_content_charset() or "gbk").lower()
        return raw.decode("gbk" if charset in ("gbk", "gb2312") else charset)


# --- The site's pages read independently of the program: HTML, not its patterns. ---


class _Rows(html.parser.HTMLParser):
    """The rows of a ranking page (<div class="list"> items) or of a search
    result page (<ul class="result"> items), as the words a reader sees."""

    def __init__(self):
        super().__init__()
        self.rows = []
        self._row = None  # list of [span class, text, link title]
        self._spans = 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "li" and "head" not in (attrs.get("class") or ""):
            self._row = []
        elif tag == "span" and self._row is not None:
            self._row.append([attrs.get("class") or "", "", None])
            self._spans += 1
        elif tag == "a" and self._row and self._spans:
            self._row[-1][2] = attrs.get("title")

    def handle_endtag(self, tag):
        if tag == "span" and self._spans:
            self._spans -= 1
        elif tag == "li" and self._row is not None:
            if self._row:
                self.rows.append(self._row)
            self._row = None

    def handle_data(self, data):
        if self._row and self._spans:
            self._row[-1][1] += data


def ranking_rows(page):
    """书名, 最新章节 (the chapter link's title), 作者, 时间 of each row."""
    parser = _Rows()
    parser.feed(page)
    rows = []
    for spans in parser.rows:
        by_class = {}
        for cls, text, title in spans:
            by_class.setdefault(cls, []).append((text.strip(), title))
        if "Span1" not in by_class:
            continue
        chapter_text, chapter_title = by_class["Span2"][0]
        rows.append([
            by_class["Span1"][0][0],
            (chapter_title or chapter_text).strip(),
            by_class["Span3"][0][0],
            by_class["Span3"][1][0],
        ])
    return rows


def search_rows(page):
    """书名 and 作者 of each result."""
    parser = _Rows()
    parser.feed(page)
    rows = []
    for spans in parser.rows:
        title = [text for cls, text, _ in spans if cls == "s2"]
        author = [text for cls, text, _ in spans if "作者" in text]
        if title and author:
            rows.append([title[0].strip(), author[0].split("：", 1)[-1].strip()])
    return rows


# --- The program. ---


class Program:
    def __init__(self, path, out, platform, extra_env=None):
        env = dict(os.environ)
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_QPA_PLATFORM"] = platform
        env.update(extra_env or {})
        if "ASAN_OPTIONS" in env:
            # libxkbcommon-x11 hands strndup() counted names without a final
            # zero, which is sound C and what strict string checks report.
            env["ASAN_OPTIONS"] += ":strict_string_checks=0"
        self.log_path = os.path.join(out, "varnel.log")
        self.process = subprocess.Popen(
            [path], env=env, stdout=subprocess.DEVNULL, stderr=open(self.log_path, "w")
        )

    def running(self):
        return self.process.poll() is None

    def terminate(self, timeout=TIMEOUT):
        """Ends it as a desktop session does; returns its exit status."""
        if self.running():
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure(f"the program did not end within {timeout} s of SIGTERM")

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()


# --- The accessibility tree. ---


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def application(name="varnel"):
    def probe():
        for app in children(pyatspi.Registry.getDesktop(0)):
            if app is not None and app.name == name:
                # Ask the program every time: nothing read stale from a cache.
                app.set_cache_mask(Atspi.Cache.NONE)
                return app
        return None

    return wait_for(f"the application {name!r} on the accessibility bus", probe)


def window(app, title):
    return wait_for(
        f"the window {title!r}",
        lambda: next((w for w in children(app) if w is not None and w.name == title), None),
    )


def child(node, role, name=None):
    """The first child of a role (and name), or None."""
    for c in children(node):
        if c is not None and c.getRoleName() == role and (name is None or c.name == name):
            return c
    return None


def press(node):
    """The button's own action, as a screen reader presses it."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check("Press" in names, f"{node.name!r} offers no press action, only {names}")
    check(action.doAction(names.index("Press")), f"pressing {node.name!r} was refused")


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def table_rows(table, count=None):
    cells = table.queryTable()
    rows = cells.nRows if count is None else min(count, cells.nRows)
    return [[cells.getAccessibleAt(r, c).name for c in range(cells.nColumns)] for r in range(rows)]


def table_headers(table):
    """The column headers, which come first among the table's children."""
    columns = table.queryTable().nColumns
    headers = [table.getChildAtIndex(i) for i in range(columns)]
    check(all(h.getRoleName() == "table column header" for h in headers),
          "the table's first children are not its column headers")
    return [h.name for h in headers]


def wait_for_rows(table, name, expected, count=3):
    """Until the table is named `name` and its first rows are `expected`'s."""
    expected = expected[:count]

    def probe():
        # Cheap questions first: the program may be filling the list meanwhile.
        if table.name != name or table.queryTable().nRows < len(expected):
            return False
        return table_rows(table, count) == expected

    try:
        wait_for(f"{name!r} with rows {expected}", probe)
    except Failure as error:
        raise Failure(f"{error}; the table is {table.name!r} with {table_rows(table, count)}")


class Events:
    """AT-SPI events of the given types, as a screen reader receives them.
    Made before the program starts: a program learns which events anyone
    listens for when its accessibility starts, and later only by a message
    that may come after the event a test waits for."""

    def __init__(self, *types):
        self.seen = []
        pyatspi.Registry.registerEventListener(self._note, *types)

    def _note(self, event):
        try:
            self.seen.append((event.type, event.source.getRoleName(), event.source.name,
                              event.detail1))
        except GLib.Error:
            self.seen.append((event.type, None, None, event.detail1))

    def mark(self):
        """Where the events from now on begin."""
        pump()
        return len(self.seen)

    def since(self, mark):
        return self.seen[mark:]


def dump(node, out, depth=0, cells=8):
    """The tree as a screen reader walks it, a line per node; a table's first
    `cells` cells only."""
    if node is None:
        out.write("  " * depth + "(null)\n")
        return
    line = f"[{node.getRoleName()}] {node.name!r}"
    if node.description:
        line += f" description={node.description!r}"
    interfaces = pyatspi.listInterfaces(node)
    if "Text" in interfaces and node.getRoleName() != "table cell":
        line += f" text={text_of(node)!r}"
    shown = sorted(states(node) & {"enabled", "focusable", "focused", "showing", "editable"})
    line += f" {{{', '.join(shown)}}}"
    for relation in node.getRelationSet():
        targets = [relation.getTarget(i).name for i in range(relation.getNTargets())]
        line += f" {pyatspi.relationToString(relation.getRelationType())}={targets}"
    out.write("  " * depth + line + "\n")
    kids = children(node)
    if node.getRoleName() == "table" and len(kids) > cells:
        for c in kids[:cells]:
            dump(c, out, depth + 1, cells)
        out.write("  " * (depth + 1) + f"... {len(kids) - cells} more cells\n")
        return
    for c in kids:
        dump(c, out, depth + 1, cells)
