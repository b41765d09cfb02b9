#!/usr/bin/env python3
"""Prints one Markdown table of every figure in a bench/run results folder.

    results_table.py RESULTS_DIR

Reads <program>.json (Google Benchmark's JSON), <program>.stdout and <program>.rc of every
benchmark program, and desktop.json of desktop_figures.py. A benchmark's own counters (median,
p99, ...) are shown where it reports them, its mean time per iteration otherwise. A family of
many benchmarks of one program that differ only after a "/" (one per sample picture, say) is
summarised as the median and the maximum over the family.
"""

import glob
import json
import os
import re
import statistics
import sys

FAMILY_MIN = 9  # this many or more "name/<case>" benchmarks are summarised

TIME_UNITS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}  # to milliseconds


def fmt(value):
    if value is None:
        return "—"
    if isinstance(value, str):
        return value
    magnitude = abs(value)
    if magnitude >= 1000:
        return f"{value:,.0f}"
    if magnitude >= 100:
        return f"{value:.0f}"
    if magnitude >= 10:
        return f"{value:.1f}"
    if magnitude >= 0.1:
        return f"{value:.2f}"
    return f"{value:.3g}"


def is_frame_bench(program, name):
    return "frame" in program or "player" in program or "frame" in name.lower()


def target_for(program, name, figure, unit):
    """The product's target for this figure, where one is known."""
    if is_frame_bench(program, name) and unit == "ms" and figure in ("median", "time"):
        return "< 1 ms", lambda v: v < 1.0
    if program == "soft_render_bench" and figure == "frame_median":
        return "≤ 4 ms", lambda v: v <= 4.0
    if program == "gform_bench" and figure == "time per 2 MB":
        return "< 20 ms", lambda v: v < 20.0
    return "", None


def counter_rows(bench):
    """(figure, value, unit) of the counters a benchmark reported itself."""
    rows = []
    for key, value in bench.items():
        if not isinstance(value, (int, float)) or isinstance(value, bool):
            continue
        if key.endswith("_us"):
            rows.append((key[:-3], value / 1000.0, "ms") if value >= 1000 else
                        (key[:-3], value, "µs"))
        elif key.endswith("_ms"):
            rows.append((key[:-3], value, "ms"))
        elif key == "failures":
            rows.append(("failures", value, "count"))
        elif key == "vertices":
            rows.append(("vertices", value, "count"))
    return rows


# Google Benchmark appends the run options to the name; they say nothing about the figure.
RUN_OPTION = re.compile(r"/(iterations:\d+|manual_time|real_time|min_time:[\d.]+|repeats:\d+)")


def short_name(bench):
    return RUN_OPTION.sub("", bench.get("run_name", bench["name"]))


def benchmark_rows(program, bench):
    name = short_name(bench)
    if bench.get("error_occurred"):
        return [(name, "error", bench.get("error_message", "?"), "", "")]
    rows = counter_rows(bench)
    to_ms = TIME_UNITS.get(bench.get("time_unit", "ns"), 1e-6)
    if not rows:
        rows.append(("time", bench["real_time"] * to_ms, "ms"))
    if "bytes_per_second" in bench:
        bps = bench["bytes_per_second"]
        rows.append(("throughput", bps / 1e6, "MB/s"))
        # The target is for a 2 MB form; a small page's figure would mostly be fixed cost.
        if program == "gform_bench" and bps > 0 and bench.get("page_bytes", 0) >= 1e6:
            rows.append(("time per 2 MB", 2e6 / bps * 1000.0, "ms"))
    if "items_per_second" in bench:
        unit = "requests/s" if program == "http_bench" else "items/s"
        rows.append(("rate", bench["items_per_second"], unit))
    if "page_bytes" in bench:
        name = f"{name} ({bench['page_bytes'] / 1000.0:.0f} kB page)"
    return [(name, figure, value, unit) for figure, value, unit in rows]


def pick_runs(benchmarks):
    """One entry per benchmark: the median aggregate when repetitions were asked for."""
    chosen = {}
    for b in benchmarks:
        key = short_name(b)
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                chosen[key] = b
        elif key not in chosen:
            chosen[key] = b
    return list(chosen.values())


def family_rows(program, family, members):
    rows = []
    for figure in ("median", "time"):
        values = []
        for b in members:
            for n, f, v, u in benchmark_rows(program, b):
                if f == figure and u == "ms":
                    values.append((v, n))
        if values:
            rows.append((f"{family}/* ({len(values)} cases)", f"{figure}, median of cases",
                         statistics.median(v for v, _ in values), "ms"))
            worst = max(values)
            rows.append((f"{family}/* ({len(values)} cases)", f"{figure}, slowest case",
                         worst[0], f"ms ({worst[1].split('/', 1)[1]})"))
            break
    errors = [b for b in members if b.get("error_occurred")]
    if errors:
        rows.append((f"{family}/*", "errors", len(errors), "cases"))
    return rows


def program_rows(program, data, stdout):
    benches = pick_runs(data.get("benchmarks", []))
    families = {}
    for b in benches:
        name = short_name(b)
        if "/" in name:
            families.setdefault(name.split("/", 1)[0], []).append(b)
    summarised = {f for f, members in families.items() if len(members) >= FAMILY_MIN}
    rows, done = [], set()
    for b in benches:
        name = short_name(b)
        family = name.split("/", 1)[0] if "/" in name else None
        if family in summarised:
            if family not in done:
                done.add(family)
                rows.extend(family_rows(program, family, families[family]))
            continue
        rows.extend(benchmark_rows(program, b))
    # A share the program prints itself, like "decoded: 97 (89.0 %)".
    for m in re.finditer(r"(\w+): (\d+) \(([\d.]+) %\)", stdout):
        rows.append((m.group(1), "share", float(m.group(3)), f"% ({m.group(2)} {m.group(1)})"))
    return rows


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def main():
    results = sys.argv[1]
    table = []  # (program, benchmark, figure, value, unit)
    for json_path in sorted(glob.glob(os.path.join(results, "*_bench.json"))):
        program = os.path.basename(json_path)[: -len(".json")]
        rc = read(os.path.join(results, program + ".rc")).strip()
        stdout = read(os.path.join(results, program + ".stdout"))
        try:
            data = json.loads(read(json_path))
        except json.JSONDecodeError:
            data = {}
        rows = program_rows(program, data, stdout) if data else []
        if rc not in ("", "0") or not rows:
            why = f"exit code {rc}" if rc not in ("", "0") else "no results"
            last = [line for line in read(os.path.join(results, program + ".stderr"))
                    .splitlines() if line.strip()]
            if last:
                why += ": " + last[-1][:120]
            rows.append(("(program)", "failed", why, ""))
        table.extend((program,) + r for r in rows)

    print("| program | benchmark | figure | value | unit | target |")
    print("|---|---|---|---:|---|---|")
    for program, name, figure, value, unit in table:
        target, check = target_for(program, name, figure, unit)
        verdict = ""
        if check is not None and isinstance(value, (int, float)):
            verdict = " ✓" if check(value) else " ✗"
        print(f"| {program} | {name} | {figure} | {fmt(value)} | {unit} | {target}{verdict} |")

    desktop = read(os.path.join(results, "desktop.json"))
    figures = json.loads(desktop).get("figures", []) if desktop else []
    checks = {"< 150 ms": lambda v: v < 150.0, "< 50 MB": lambda v: v * 1.048576 < 50.0,
              "< 1 %": lambda v: v < 1.0, "≤ 60 ms": lambda v: v <= 60.0,
              "≤ 35 MiB": lambda v: v <= 35.0}
    for f in figures:
        value, target = f.get("value"), f.get("target", "")
        verdict = ""
        if target in checks and isinstance(value, (int, float)):
            verdict = " ✓" if checks[target](value) else " ✗"
        figure = f.get("note", "")
        print(f"| desktop | {f['name']} | {figure} | {fmt(value)} | {f.get('unit', '')} | "
              f"{target}{verdict} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
