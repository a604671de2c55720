#!/usr/bin/env python3
"""Sets each benchmark figure beside its baseline from Google Benchmark JSON files.

Pairs are named X and X_Baseline with the same arguments (X/arg and X_Baseline/arg).
Each file is one process of one benchmark program: bench.sh runs each program
in several processes, and each process interleaves the repetitions of all its
benchmarks at random. Prints one Markdown table: benchmark, time and baseline
time (each the fastest repetition of that side over all the processes), their
ratio, which is what is judged, the range of the per-process ratios (of each
process's fastest repetitions) for the record, and the bound the ratio must
stay under when one is given in BOUNDS.

Why the fastest repetition: on this project's machine the speed of one and
the same code changes by up to two times from one second to the next and from
one process to the next (other work on the two cores, where a process's
memory lands), so that a repetition of either side, or a whole process, may
run slow; nothing makes one run faster than the code can. A ratio of one
process per side, or of medians, measures that luck; the fastest of some
25 repetitions per side measures the code.

A figure named in RECORDS is set beside another pair's baseline, for the
record, without a bound. Then the counters named in GOALS, each with the goal
it must stay under: per process the worst repetition (the median one for a
counter in MEDIAN_RUN), over the processes the median, with the range shown.

Fails (exit 1) when a ratio reaches its bound, and also when a figure cannot be
trusted: a benchmark that reported an error (in any repetition), a time of
zero, a benchmark or baseline without its pair, and a bound that no measured
pair falls under, a goal no benchmark reports. With --partial (results of some benchmark programs only) a
bound or goal whose benchmarks are all absent is let pass.
"""
import json
import statistics
import sys

# Upper bounds on ratio, by benchmark name prefix.
BOUNDS = {
    "BM_FetchPage": 1.15,
    "BM_Utf8ToGbk": 1.2,
    # One letter and a run of marks, against ICU not composing them: about
    # 1.2. Composing the whole run would put it near 100 at 512 KB.
    "BM_MarkRunToGbk": 3.0,
    # The rows of a code page 936 page into the list, against the same rows cut
    # by hand with plain RE2 from the same bytes.
    "BM_RankingRows": 1.2,
    "BM_HostilePage": 3.0,
    # A page that is one 4 MB match against an ordinary page of the same size:
    # 3.9-5.5 measured for the search pattern (1.2-2.3 for the ranking one).
    # 8 leaves about half as much again for noise; a long match that takes
    # twice as long, its groups taken twice or by a slower engine, trips it.
    "BM_HostileLongMatch": 8.0,
    # The live fill of 5,000 rows into the list's model, a slice at a time,
    # against a batch fill of a QTreeWidget of an item per row.
    "BM_ListFill": 1.0,
    "BM_AttachSkin": 1.3,
    "BM_RelayedRankingPages": 1.1,
    "BM_RelayedHttpsPages": 1.1,
}

# Figures for the record, by benchmark name: the baseline they are set beside.
RECORDS = {
    "BM_RelayedRankingPages_FreshConnections": "BM_RelayedRankingPages_Baseline",
    "BM_RelayedHttpsPages_FreshConnections": "BM_RelayedHttpsPages_Baseline",
}

# Upper bounds on benchmark counters, by counter name.
GOALS = {
    # The longest one call into the page client keeps the caller's loop while
    # a request waits on a silent site (bench/web): well under a millisecond
    # of its own; the rest is the machine's other work.
    "longest_client_call_ms": 50,
    "cancel_ms": 500,
    # 1,000 pages that each set 50 new 4 KB cookies (bench/web): what the
    # process's resident memory grows by from page 100 to page 1,000, in MiB,
    # and a request's time at the end over its time at page 100.
    "rss_growth_mib": 5,
    "late_request_time_ratio": 1.1,
    # A chunked page whose trailer section never ends (bench/web): how far the
    # peak resident memory rises during the request, in MiB, and how long
    # after the site has sent past the head's bound the request ends.
    "trailer_rss_growth_mib": 8,
    "end_after_bound_ms": 1000,
}


# Counters judged by the median repetition of a process, not the worst: a
# ratio of two times taken seconds apart in one run, which a burst of the
# machine's other work pushes either way.
MEDIAN_RUN = {"late_request_time_ratio"}


def fmt(ns):
    for unit, div in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= div:
            return f"{ns / div:.3g} {unit}"
    return f"{ns:.3g} ns"


def to_ns(bench):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[bench.get("time_unit", "ns")]
    return bench["real_time"] * scale


def bound_for(name):
    """The bound of the longest prefix that names this benchmark, or None."""
    keys = [k for k in BOUNDS if name.startswith(k)]
    return (max(keys, key=len), BOUNDS[max(keys, key=len)]) if keys else (None, None)


def load(paths):
    """Per run name: its repetitions in each process (times in ns), the error
    messages of any of its runs, and per GOALS counter its worst value in each
    process (its median value for a counter in MEDIAN_RUN)."""
    per_process, errors, counters, order = {}, {}, {}, []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        times, values = {}, {}
        for b in data.get("benchmarks", []):
            name = b.get("run_name", b["name"])
            if name not in order:
                order.append(name)
            # An errored run is written with a time of 0; its figure means nothing.
            if b.get("error_occurred") or b.get("skipped"):
                errors.setdefault(name, []).append(b.get("error_message", "error"))
                continue
            if b.get("run_type") == "aggregate":
                continue
            times.setdefault(name, []).append(to_ns(b))
            for counter in GOALS:
                if counter in b:
                    values.setdefault((name, counter), []).append(b[counter])
        for name, runs in times.items():
            per_process.setdefault(name, []).append(runs)
        for key, runs in values.items():
            value = statistics.median(runs) if key[1] in MEDIAN_RUN else max(runs)
            counters.setdefault(key, []).append(value)
    return per_process, errors, counters, order


def main(argv):
    partial = "--partial" in argv
    paths = [a for a in argv if a != "--partial"]
    per_process, errors, counters, order = load(paths)
    times = {name: min(min(runs) for runs in processes)
             for name, processes in per_process.items()}
    rows = []
    problems = []
    used_bounds = set()
    names = set(order)
    # Benchmarks measured only for their GOALS counters have no baseline.
    goal_only = {n for (n, _) in counters}
    for name in order:
        base, _, args = name.partition("/")
        if base.endswith("_Baseline"):
            measured = base[: -len("_Baseline")] + ("/" + args if args else "")
            if measured not in names:
                problems.append(f"{name}: baseline without its benchmark {measured}")
            continue
        record = base in RECORDS
        baseline_name = RECORDS.get(base, base + "_Baseline") + ("/" + args if args else "")
        if name in goal_only and baseline_name not in names:
            if name in errors:
                problems.append(f"{name}: error: {'; '.join(sorted(set(errors[name])))}")
            continue
        key, bound = (None, None) if record else bound_for(base)
        if key is not None:
            used_bounds.add(key)
        time, base_time = times.get(name), times.get(baseline_name)
        verdict = f"< {bound}: " if bound is not None else ""
        ratio = ""
        spread = "-"
        if baseline_name not in names:
            problems.append(f"{name}: no baseline {baseline_name}")
            verdict += "NO BASELINE"
        elif name in errors or baseline_name in errors:
            for n in (name, baseline_name):
                if n in errors:
                    problems.append(f"{n}: error: {'; '.join(sorted(set(errors[n])))}")
            verdict += "ERROR"
        elif not time or not base_time:
            problems.append(f"{name}: a time of zero")
            verdict += "ZERO TIME"
        else:
            # Processes of one program pair up in order: the nth file of each.
            ratios = [min(t) / min(b) for t, b in zip(per_process.get(name, []),
                                                      per_process.get(baseline_name, []))]
            value = time / base_time
            ratio = f"{value:.2f}"
            if ratios:
                spread = f"{min(ratios):.2f}-{max(ratios):.2f}, {len(ratios)} processes"
            if record:
                verdict = "for the record"
            if bound is not None:
                ok = value < bound
                verdict += "ok" if ok else "OVER"
                if not ok:
                    problems.append(f"{name}: ratio {ratio} not under {bound}")
        rows.append((name, fmt(time) if time else "-", fmt(base_time) if base_time else "-",
                     ratio or "-", spread, verdict))
    for key in BOUNDS:
        if key in used_bounds:
            continue
        if partial and not any(n.startswith(key) for n in names):
            continue
        problems.append(f"bound {key}: no measured pair falls under it")
    print("| benchmark | time | baseline | ratio | per-process ratios | bound |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    if counters:
        print()
        print("| benchmark | figure (worst run of a process; median run for "
              + ", ".join(sorted(MEDIAN_RUN)) + ") | median of the processes (range) | goal |")
        print("|---|---|---|---|")
        for (name, counter), values in counters.items():
            goal = GOALS[counter]
            value = statistics.median(values)
            ok = value < goal
            if not ok:
                problems.append(f"{name}: {counter} {value:.3g} not under {goal}")
            print(f"| {name} | {counter} | {value:.3g} ({min(values):.3g}-{max(values):.3g}) | "
                  f"< {goal}: {'ok' if ok else 'OVER'} |")
    reported = {c for (_, c) in counters}
    for counter in GOALS:
        if counter not in reported and not partial:
            problems.append(f"goal {counter}: no benchmark reports it")
    if problems:
        print()
        for p in problems:
            print(f"FAILED: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
