#!/usr/bin/env python3
"""Draws the plots of docs/performance.md from Google Benchmark JSON output.

  bench/plot.py lists JSON [JSON...] OUT.svg
      cost of an alert (processor microseconds) against the list's length, one
      line per benchmark run, from the cpu_us_per_alert_at_<N>k counters of the
      unbounded simple-list runs

Needs gnuplot (Debian package gnuplot-nox); bench/plot.sh installs it.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

AT_LENGTH = re.compile(r"^cpu_us_per_alert_at_(\d+)k$")


def benchmarks(paths):
    for path in paths:
        with open(path, encoding="utf-8") as stream:
            for run in json.load(stream).get("benchmarks", []):
                if run.get("run_type", "iteration") == "iteration":
                    yield run


def gnuplot(script):
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def plot_lists(paths, out):
    curves = []
    for run in benchmarks(paths):
        points = sorted((int(match.group(1)) * 1000, value) for key, value in run.items()
                        if (match := AT_LENGTH.match(key)))
        if points:
            curves.append((run.get("run_name", run["name"]).split("/iterations:")[0], points))
    if not curves:
        sys.exit("plot: no cpu_us_per_alert_at_<N>k counters in " + ", ".join(paths))
    with tempfile.TemporaryDirectory() as folder:
        plots = []
        for number, (name, points) in enumerate(curves):
            data = os.path.join(folder, f"{number}.dat")
            with open(data, "w", encoding="utf-8") as stream:
                for length, value in points:
                    stream.write(f"{length} {value}\n")
            plots.append(f"{quoted(data)} using ($1/1000):2 with linespoints title {quoted(name)}")
        gnuplot("\n".join([
            "set terminal svg size 800,450 dynamic noenhanced font 'sans,12'",
            f"set output {quoted(out)}",
            "set title 'One alert into an unbounded list window, against the list length'",
            "set xlabel 'entries in the list (thousands)'",
            "set ylabel 'processor time per alert (µs)'",
            "set xrange [0:*]",
            "set yrange [0:*]",
            "set key outside bottom center horizontal",
            "set grid",
            "plot " + ", ".join(plots),
        ]) + "\n")


def main(argv):
    if len(argv) >= 4 and argv[1] == "lists":
        plot_lists(argv[2:-1], argv[-1])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
