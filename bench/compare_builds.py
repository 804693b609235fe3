#!/usr/bin/env python3
"""Compares two builds' benchmarks: runs their tarn_bench alternately, RUNS times each, and
prints per benchmark the median time of each build and the ratio after / before.

    bench/compare_builds.py BEFORE/tarn_bench AFTER/tarn_bench [--runs 3] [--filter REGEX]

Alternating runs share the machine's load alike, so the ratios hold where the absolute times
of a shared machine do not.
"""
import argparse
import os
import re
import statistics
import subprocess

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
LINE = re.compile(r"^(BM_\S+)\s+([\d.]+) (ns|us|ms|s)\s")


def run(binary, bench_filter):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    args = [binary, "--benchmark_color=false"]
    if bench_filter:
        args.append(f"--benchmark_filter={bench_filter}")
    out = subprocess.run(args, env=env, capture_output=True, text=True, check=True).stdout
    times = {}
    out = re.sub(r"\x1b\[[0-9;]*m", "", out)
    for line in out.splitlines():
        if m := LINE.match(line):
            times[m.group(1)] = float(m.group(2)) * UNITS[m.group(3)]
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--filter", default="")
    options = parser.parse_args()
    runs = {"before": [], "after": []}
    for _ in range(options.runs):
        runs["before"].append(run(options.before, options.filter))
        runs["after"].append(run(options.after, options.filter))
    names = [n for n in runs["before"][0] if all(n in r for r in runs["after"])]
    print(f"| benchmark | before (median of {options.runs}) | after | after / before |")
    print("|---|---|---|---|")
    for name in names:
        before = statistics.median(r[name] for r in runs["before"])
        after = statistics.median(r[name] for r in runs["after"])
        print(f"| {name} | {before * 1e3:.4g} ms | {after * 1e3:.4g} ms | {after / before:.2f} |")


if __name__ == "__main__":
    main()
