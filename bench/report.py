#!/usr/bin/env python3
"""Sets each benchmark figure beside its baseline from Google Benchmark JSON files.

Pairs are named X and X_Baseline with the same arguments (X/arg and X_Baseline/arg).
Prints one Markdown table: benchmark, time, baseline time, ratio, and the bound
the ratio must stay under when one is given in BOUNDS. A figure named in RECORDS
is set beside another pair's baseline, for the record, without a bound. Then the
counters named in GOALS, each with the goal it must stay under.
"""
import json
import sys

# Upper bounds on ratio, by benchmark name prefix.
BOUNDS = {
    "BM_FetchPage": 1.15,
    "BM_Utf8ToGbk": 1.2,
    "BM_RankingRows": 2.0,
    "BM_HostilePage": 3.0,
    "BM_ListFill": 10.0,
    "BM_AttachSkin": 1.3,
    "BM_RelayedRankingPages": 1.1,
}

# Figures for the record, by benchmark name: the baseline they are set beside.
RECORDS = {
    "BM_RelayedRankingPages_FreshConnections": "BM_RelayedRankingPages_Baseline",
}

# Upper bounds on benchmark counters, by counter name.
GOALS = {
    "longest_wait_gap_ms": 50,
    "cancel_ms": 500,
}


def fmt(ns):
    for unit, div in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= div:
            return f"{ns / div:.3g} {unit}"
    return f"{ns:.3g} ns"


def to_ns(bench):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[bench.get("time_unit", "ns")]
    return bench["real_time"] * scale


def main(paths):
    results = {}
    counters = {}
    order = []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = b["run_name"] if "run_name" in b else b["name"]
            if name not in results:
                order.append(name)
            results[name] = to_ns(b)
            for counter in GOALS:
                if counter in b:
                    counters[(name, counter)] = b[counter]
    rows = []
    failed = False
    for name in order:
        base, _, args = name.partition("/")
        if base.endswith("_Baseline"):
            continue
        record = base in RECORDS
        baseline_name = RECORDS.get(base, base + "_Baseline") + ("/" + args if args else "")
        if baseline_name not in results:
            continue
        ratio = results[name] / results[baseline_name]
        bound = next((v for k, v in BOUNDS.items() if base.startswith(k)), None)
        verdict = ""
        if record:
            verdict = "for the record"
        elif bound is not None:
            verdict = f"< {bound}: " + ("ok" if ratio < bound else "OVER")
            failed |= ratio >= bound
        rows.append((name, fmt(results[name]), fmt(results[baseline_name]), f"{ratio:.2f}", verdict))
    print("| benchmark | time | baseline | ratio | bound |")
    print("|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    if counters:
        print()
        print("| benchmark | figure | value | goal |")
        print("|---|---|---|---|")
        for (name, counter), value in counters.items():
            goal = GOALS[counter]
            ok = value < goal
            failed |= not ok
            print(f"| {name} | {counter} | {value:.3g} | < {goal}: {'ok' if ok else 'OVER'} |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
