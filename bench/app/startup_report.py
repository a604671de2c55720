#!/usr/bin/env python3
"""Sets the program's start-up beside the baseline's, from the probes' output.

Usage: startup_report.py RESULTS_DIR

RESULTS_DIR holds one folder per platform (offscreen, xvfb), each with one file
per probe run: varnel.N and baseline.N (plain runs), varnel-split.N and
baseline-split.N (runs that time each phase), varnel-first.N (the program's
first start, which writes the skin engine). Prints, per platform, a Markdown
table of the medians with the spread over the runs, the ratio (of the fastest
runs for a time, of the medians for memory) and its bound,
and a table of where the time goes. Exits non-zero when a bound is exceeded,
when a list came back empty, when the two sides did not show the same rows in
the same font, or when a run gave no figure.
"""
import os
import statistics
import sys

# Upper bounds on ratio (program / baseline), at most.
BOUNDS = {
    "first_list_ms": 1.3,
    "rss_kb_first_list": 1.2,
    "rss_kb_after_trim": 1.2,
}

FIGURES = [
    ("first_list_ms", "time from launch to the first list on screen", "ms"),
    ("cpu_ms_first_list", "CPU time of the process by then", "ms"),
    ("rss_kb_first_list", "resident memory (VmRSS) then", "kb"),
    ("rss_kb_after_trim", "resident memory after the first 3-second trim", "kb"),
]

PHASES = [
    ("launch", "launch: exec, shared libraries, static initialisers"),
    ("qapplication", "QApplication"),
    ("fonts", "fonts: database, the skin's font face and the title glyphs"),
    ("window", "window and its widgets"),
    ("engine_write", "skin engine: write it beside the program"),
    ("engine_load", "skin engine: load it, glass look on"),
    ("skin_unpack", "skin 30: copy, unpack, read"),
    ("palette", "skin 30: palette"),
    ("style_sheet", "skin 30: style sheet"),
    ("show", "show, until exposed and painted"),
    ("request", "first request, to its answer"),
    ("cut", "cut rows: code page, RE2"),
    ("fill", "fill (the program's: rows cut a slice at a time, a batch per slice)"),
    ("events", "events after the load, trim timer started"),
    ("first_list", "to the first frame with the list"),
]


def read_run(path):
    run = {"marks": {}}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "mark" and len(parts) == 4:
                run["marks"][parts[1]] = (float(parts[2]), float(parts[3]))
            elif parts[0] == "font":
                run["font"] = " ".join(parts[1:])
            elif len(parts) == 2:
                run[parts[0]] = parts[1]
    return run


def read_side(folder, name):
    runs = []
    index = 1
    while os.path.exists(os.path.join(folder, f"{name}.{index}")):
        runs.append(read_run(os.path.join(folder, f"{name}.{index}")))
        index += 1
    return runs


def fmt(value, unit):
    if unit == "kb":
        return f"{value / 1024:.1f} MiB"
    return f"{value:.1f} ms"


def spread(values, unit):
    if unit == "kb":
        return f"{min(values) / 1024:.1f}-{max(values) / 1024:.1f}"
    return f"{min(values):.0f}-{max(values):.0f}"


def phase_durations(run):
    """(wall, CPU) milliseconds of each phase, in the order the phases ended;
    the first frame with the list ends a phase too. The launch phase's CPU
    time counts from exec."""
    points = dict(run["marks"])
    if "first_list_ms" in run and "cpu_ms_first_list" in run:
        points["first_list"] = (float(run["first_list_ms"]), float(run["cpu_ms_first_list"]))
    ordered = sorted(points.items(), key=lambda item: item[1][0])
    durations = {}
    previous = (0.0, 0.0)
    for name, at in ordered:
        durations[name] = (at[0] - previous[0], at[1] - previous[1])
        previous = at
    return durations


def platform_report(folder, platform):
    failures = []
    program = read_side(folder, "varnel")
    baseline = read_side(folder, "baseline")
    if not program or not baseline:
        return [f"{platform}: no runs"]

    for side, runs in (("program", program), ("baseline", baseline)):
        for i, run in enumerate(runs, 1):
            if int(run.get("rows", "0")) == 0:
                failures.append(f"{platform}: the {side}'s list came back empty (run {i})")
            elif "first_list_ms" not in run:
                failures.append(f"{platform}: the {side}'s list never reached the screen (run {i})")
    same = {
        key: {run.get(key) for run in program + baseline} for key in ("rows", "rows_digest", "font")
    }
    for key, values in same.items():
        if len(values) != 1:
            failures.append(f"{platform}: the two sides differ in {key}: {sorted(map(str, values))}")

    print(f"\n#### {platform}: {len(program)} runs each, interleaved; median (min-max); "
          "a time's ratio is that of the fastest runs, a memory's that of the medians, "
          "with the range of the runs' pairs\n")
    print("| figure | varnel | baseline | ratio | bound |")
    print("|---|---|---|---|---|")
    for key, title, unit in FIGURES:
        a = [float(r[key]) for r in program if key in r and float(r[key]) > 0]
        b = [float(r[key]) for r in baseline if key in r and float(r[key]) > 0]
        if not a or not b:
            failures.append(f"{platform}: no figure for {title}")
            continue
        ma, mb = statistics.median(a), statistics.median(b)
        # A time is judged by the fastest run of each side: one and the same
        # start-up runs up to 1.5 times slower in one run than in the next on
        # this machine (other work on the two cores), and nothing makes one
        # run faster than the code can. Memory does not vary so; its medians.
        ratio = min(a) / min(b) if unit == "ms" else ma / mb
        pairs = [float(x[key]) / float(y[key]) for x, y in zip(program, baseline)
                 if key in x and key in y and float(y[key]) > 0]
        verdict = ""
        if key in BOUNDS:
            ok = ratio <= BOUNDS[key]
            verdict = f"<= {BOUNDS[key]}: " + ("ok" if ok else "OVER")
            if not ok:
                failures.append(f"{platform}: {title} is {ratio:.2f} times the baseline's")
        ratio_text = f"{ratio:.2f}"
        if len(pairs) > 1:
            ratio_text += f" ({min(pairs):.2f}-{max(pairs):.2f})"
        print(f"| {title} | {fmt(ma, unit)} ({spread(a, unit)}) | {fmt(mb, unit)} "
              f"({spread(b, unit)}) | {ratio_text} | {verdict} |")
    print(f"\nRows in the first list: {program[0].get('rows')} on both sides, "
          f"font {program[0].get('font', '?')}.")

    split_program = read_side(folder, "varnel-split")
    split_baseline = read_side(folder, "baseline-split")
    if split_program and split_baseline:
        durations = {
            "varnel": [phase_durations(r) for r in split_program],
            "baseline": [phase_durations(r) for r in split_baseline],
        }
        print(f"\nWhere the time goes ({platform}, phases timed one by one, median of "
              f"{len(split_program)} runs; wall and CPU ms):\n")
        print("| phase | varnel wall | varnel CPU | baseline wall | baseline CPU |")
        print("|---|---|---|---|---|")
        for name, title in PHASES:
            cells = []
            for side in ("varnel", "baseline"):
                for part in (0, 1):
                    values = [d[name][part] for d in durations[side] if name in d]
                    cells.append(f"{statistics.median(values):.1f}" if values else "-")
            if any(c != "-" for c in cells):
                print(f"| {title} | " + " | ".join(cells) + " |")
        first = [phase_durations(r)["engine_write"] for r in read_side(folder, "varnel-first")
                 if "engine_write" in r["marks"]]
        if first:
            wall = statistics.median(d[0] for d in first)
            cpu = statistics.median(d[1] for d in first)
            print(f"| skin engine: write it beside the program, first start only | {wall:.1f} | "
                  f"{cpu:.1f} | - | - |")
        totals = []
        for runs in (split_program, split_baseline):
            for key in ("first_list_ms", "cpu_ms_first_list"):
                values = [float(r[key]) for r in runs if key in r]
                totals.append(f"{statistics.median(values):.1f}" if values else "-")
        print("| total to the first list | " + " | ".join(totals) + " |")
    return failures


def main(results):
    failures = []
    for platform in sorted(os.listdir(results)):
        folder = os.path.join(results, platform)
        if os.path.isdir(folder):
            failures += platform_report(folder, platform)
    for failure in failures:
        print(f"startup: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
