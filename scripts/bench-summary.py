#!/usr/bin/python3
"""Sums up the benchmark runs that scripts/bench.sh left in its report folder.

Each benchmark's output (NAME.RUN.txt) holds lines 'LABEL ratio LABEL: VALUE';
for every such ratio the report gives the minimum and the median over the runs,
with the target where there is one. size.txt gives the program's size.
"""
import glob
import os
import re
import statistics
import sys

RATIO = re.compile(r"^(?P<label>[^:]*\bratio\b[^:]*):\s*(?P<value>[0-9]+(?:\.[0-9]+)?)")
TARGETS = {
    "start ratio": "at most 1.2",
    "worst median ratio": "at most 2",
    "throughput ratio": "higher is better",
    "page call protocol floor median ratio": "at most 1.1",
    "page call median ratio": "at most 1.5",
    "page call growth ratio": "about 1 (no growth)",
    "ratio in-memory / LoadLibrary": "at most 0.7",
    "offline cold start median ratio": "the program's page within 1 s of the window (its median is printed)",
}
SIZE_TARGET = 700 * 1024


def target_for(label):
    for key, target in TARGETS.items():
        if key in label:
            return target
    return ""


def main(folder):
    ratios = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.*.txt"))):
        bench = os.path.basename(path).split(".")[0]
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        found = False
        for line in text.splitlines():
            match = RATIO.match(line.strip())
            if match:
                found = True
                ratios.setdefault((bench, match["label"]), []).append(float(match["value"]))
        if not found:
            print(f"warning: {os.path.basename(path)} holds no ratio:\n{text.strip()[-600:]}\n")

    rows = [("benchmark", "ratio", "runs", "min", "median", "target")]
    for (bench, label), values in sorted(ratios.items()):
        rows.append((bench, label, str(len(values)), f"{min(values):.2f}", f"{statistics.median(values):.2f}",
                     target_for(label)))

    size_path = os.path.join(folder, "size.txt")
    if os.path.exists(size_path):
        with open(size_path, encoding="utf-8") as f:
            sizes = dict(re.findall(r"^(.*): ([0-9]+) bytes$", f.read(), re.M))
        program = int(sizes["Tarnwick.exe"])
        bare = int(sizes["bare window program"])
        loader = int(sizes["loader image inside Tarnwick.exe"])
        expanded = int(sizes.get("loader image expanded", loader))
        rows.append(("size", "Tarnwick.exe / bare window program", "1", f"{program / bare:.2f}",
                     f"{program / bare:.2f}", ""))
        print(f"Tarnwick.exe {program:,} bytes (target at most {SIZE_TARGET:,}: "
              f"{'met' if program <= SIZE_TARGET else 'NOT met'}), bare window program {bare:,} bytes, "
              f"loader image inside {loader:,} bytes (packed; {expanded:,} expanded); "
              f"Tarnwick.exe less the loader image {program - loader:,} bytes")

    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    for row in rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
