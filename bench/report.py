#!/usr/bin/env python3
"""Sets each benchmark figure beside its baseline from Google Benchmark JSON files.

Pairs are named X and X_Baseline with the same arguments (X/arg and X_Baseline/arg).
Prints one Markdown table: benchmark, time, baseline time, ratio, and the bound
the ratio must stay under when one is given in BOUNDS.

Fails (exit 1) when a ratio reaches its bound, and also when a figure cannot be
trusted: a benchmark that reported an error (in any repetition), a time of
zero, a benchmark or baseline without its pair, and a bound that no measured
pair falls under. With --partial (results of some benchmark programs only) a
bound whose benchmarks are all absent is let pass.
"""
import json
import sys

# Upper bounds on ratio, by benchmark name prefix.
BOUNDS = {
    "BM_FetchPage": 1.15,
    "BM_Utf8ToGbk": 1.2,
    "BM_RankingRows": 2.0,
    "BM_HostilePage": 3.0,
    # A page that is one 4 MB match against an ordinary page of the same size:
    # 3.9-5.5 measured for the search pattern (1.2-2.3 for the ranking one).
    # 8 leaves about half as much again for noise; a long match that takes
    # twice as long, its groups taken twice or by a slower engine, trips it.
    "BM_HostileLongMatch": 8.0,
    "BM_ListFill": 10.0,
    "BM_AttachSkin": 1.3,
}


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
    """Per run name: its time in ns (the median when repetitions were
    aggregated) and the error messages of any of its runs."""
    times, medians, errors, order = {}, {}, {}, []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            name = b.get("run_name", b["name"])
            if name not in times and name not in medians and name not in errors:
                order.append(name)
            # An errored run is written with a time of 0; its figure means nothing.
            if b.get("error_occurred") or b.get("skipped"):
                errors.setdefault(name, []).append(b.get("error_message", "error"))
                continue
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = to_ns(b)
            else:
                times[name] = to_ns(b)
    times.update(medians)
    return times, errors, order


def main(argv):
    partial = "--partial" in argv
    paths = [a for a in argv if a != "--partial"]
    times, errors, order = load(paths)
    rows = []
    problems = []
    used_bounds = set()
    names = set(order)
    for name in order:
        base, _, args = name.partition("/")
        if base.endswith("_Baseline"):
            measured = base[: -len("_Baseline")] + ("/" + args if args else "")
            if measured not in names:
                problems.append(f"{name}: baseline without its benchmark {measured}")
            continue
        baseline_name = base + "_Baseline" + ("/" + args if args else "")
        key, bound = bound_for(base)
        if key is not None:
            used_bounds.add(key)
        time, base_time = times.get(name), times.get(baseline_name)
        verdict = f"< {bound}: " if bound is not None else ""
        ratio = ""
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
            ratio = f"{time / base_time:.2f}"
            if bound is not None:
                ok = time / base_time < bound
                verdict += "ok" if ok else "OVER"
                if not ok:
                    problems.append(f"{name}: ratio {ratio} not under {bound}")
        rows.append((name, fmt(time) if time else "-", fmt(base_time) if base_time else "-",
                     ratio or "-", verdict))
    for key in BOUNDS:
        if key in used_bounds:
            continue
        if partial and not any(n.startswith(key) for n in names):
            continue
        problems.append(f"bound {key}: no measured pair falls under it")
    print("| benchmark | time | baseline | ratio | bound |")
    print("|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    if problems:
        print()
        for p in problems:
            print(f"FAILED: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
