#!/usr/bin/env python3
"""The longest event-loop pause and the memory while the windows load each page
of the hostile corpus, beside an ordinary 30-row page, in the same run.

Usage: page_pause.py [BENCH_BUILD_DIR]
  PAGE_PAUSE_RUNS=N  loads per page, each in a process of its own (default 5)

Runs page_pause_probe once per page and round, the pages interleaved, so a
busy machine slows every page alike. A load's longest pause is the longest
time between two turns of the event loop, from the request's start to the
last row shown: in the thread's CPU time (the program's own work between two
turns) and in wall time (what the user waits, other programs' time on a busy
machine included; the same on a quiet one). The request waits on the loop and
the rows are cut a slice at a time, the loop turning between slices, so the
pause is the longest slice: one row's match at least. Per page it prints the median of
each over the loads, with their range, and the resident memory the load took
above the window's idle figure (a 30-row list): at its peak, what the list
keeps of it (the rows) once the program's own memory trim has run next, and
the difference, the load's working memory.

Exits non-zero when a page's median longest pause (CPU time) reaches
PAUSE_BOUND_MS, when a page's working memory (worst load) reaches
WORKING_MEMORY_BOUND times the body bound, when the full ranking page's rows
keep ROWS_MEMORY_BOUND_MIB or more (worst load), when a probe failed or gave no
figure, or when a page did not list the rows it holds. The total peak is
shown beside.
"""
import os
import statistics
import subprocess
import sys

PAUSE_BOUND_MS = 100
# Peak resident memory above idle, as a multiple of the body bound.
WORKING_MEMORY_BOUND = 4
# What the rows of a full ranking page (some 1,700) keep after the trim, above
# the 30-row list they replace.
ROWS_MEMORY_BOUND_MIB = 0.6

# Page, what it is, and the rows it must list (None: any number above 1000).
PAGES = [
    ("ordinary", "ordinary ranking page, 30 rows (baseline)", 30),
    ("marks", "one letter and an alternating run of marks, UTF-8", 0),
    ("search_row", "one search row as long as the page", 1),
    ("ranking", "ranking page, as many rows as fit", None),
    ("openings", "one line of unclosed \"<a href=\" openings", 0),
    ("noise", "NUL-free binary noise", 0),
]


def run_probe(probe, page):
    out = subprocess.run([probe, page], capture_output=True, text=True, timeout=300,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    for line in out.stdout.splitlines():
        if line.startswith("page="):
            return {k: v for k, v in (f.split("=", 1) for f in line.split())}
    raise RuntimeError(f"{page}: no figures (exit {out.returncode}): {out.stderr[-500:]}")


def mib(kib):
    return f"{kib / 1024:.2f} MiB"


def main(argv):
    build = argv[1] if len(argv) > 1 else "build-bench"
    probe = os.path.join(build, "bin", "page_pause_probe")
    runs = int(os.environ.get("PAGE_PAUSE_RUNS", "5"))
    if not os.access(probe, os.X_OK):
        print(f"page_pause.py: {probe} is missing", file=sys.stderr)
        return 1
    results = {page: [] for page, _, _ in PAGES}
    problems = []
    for _ in range(runs):
        for page, _, _ in PAGES:
            try:
                results[page].append(run_probe(probe, page))
            except (RuntimeError, subprocess.TimeoutExpired) as error:
                problems.append(str(error))

    bound = next((int(r[0]["bound"]) for r in results.values() if r), 0)
    print(f"#### The longest pause while a page loads: offscreen, {runs} loads per page, "
          f"interleaved; body bound {bound // 1024} KiB")
    print()
    print("| page | rows | longest pause, CPU: median (range) | wall: median (range) | "
          f"bound < {PAUSE_BOUND_MS} ms | "
          "peak memory above idle | kept by the list after the trim | working memory | "
          f"bound < {WORKING_MEMORY_BOUND}x body bound |")
    print("|---|---|---|---|---|---|---|---|---|")
    for page, what, want_rows in PAGES:
        loads = results[page]
        if not loads:
            problems.append(f"{page}: no load gave figures")
            continue
        if not all(r.get("peak_reset") == "1" for r in loads):
            problems.append(f"{page}: the peak memory figure could not be reset before the load")
        rows = sorted({int(r["rows"]) for r in loads})
        if (want_rows is None and rows[0] <= 1000) or (want_rows is not None and rows != [want_rows]):
            problems.append(f"{page}: listed {rows} rows")
        walls = [float(r["longest_pause_ms"]) for r in loads]
        pauses = [float(r["longest_cpu_pause_ms"]) for r in loads]
        pause = statistics.median(pauses)
        peak = max(int(r["peak_kib"]) - int(r["idle_kib"]) for r in loads)
        kept = max(int(r["after_kib"]) - int(r["idle_kib"]) for r in loads)
        working = max(int(r["peak_kib"]) - max(int(r["after_kib"]), int(r["idle_kib"]))
                      for r in loads)
        if any(int(r["after_kib"]) < 0 for r in loads):
            problems.append(f"{page}: the program's memory trim did not run")
        if page == "ranking":
            if kept / 1024 >= ROWS_MEMORY_BOUND_MIB:
                problems.append(f"{page}: its {rows[0]} rows keep {mib(kept)}, "
                                f"bound {ROWS_MEMORY_BOUND_MIB} MiB")
        if page == "ordinary":
            pause_verdict = "baseline"
            memory_verdict = "baseline"
        else:
            pause_verdict = "ok" if pause < PAUSE_BOUND_MS else "OVER"
            if pause >= PAUSE_BOUND_MS:
                problems.append(f"{page}: longest pause {pause:.1f} ms (CPU, median), "
                                f"bound {PAUSE_BOUND_MS} ms")
            ratio = working * 1024 / bound if bound else float("inf")
            memory_verdict = f"{ratio:.1f}x: " + ("ok" if ratio < WORKING_MEMORY_BOUND else "OVER")
            if ratio >= WORKING_MEMORY_BOUND:
                problems.append(f"{page}: working memory {mib(working)}, "
                                f"{ratio:.1f} times the body bound")
        print(f"| {page}: {what} | {'/'.join(map(str, rows))} | {pause:.1f} ms "
              f"({min(pauses):.1f}-{max(pauses):.1f}) | {statistics.median(walls):.1f} ms "
              f"({min(walls):.1f}-{max(walls):.1f}) | {pause_verdict} | "
              f"{mib(peak)} ({peak * 1024 / bound:.1f}x) | {mib(kept)}"
              f"{f' (bound < {ROWS_MEMORY_BOUND_MIB} MiB)' if page == 'ranking' else ''} | "
              f"{mib(working)} | "
              f"{memory_verdict} |")
    if problems:
        print()
        for p in problems:
            print(f"FAILED: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
