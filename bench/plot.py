#!/usr/bin/env python3
"""Draws the plots of docs/performance.md from Google Benchmark JSON output.

  bench/plot.py lists JSON [JSON...] OUT.svg
      cost of an alert (processor microseconds) against the list's length, one
      line per benchmark run, from the cpu_us_per_alert_at_<N>k counters of the
      unbounded simple-list runs
  bench/plot.py flood JSONL [JSONL...] OUT.svg
      the whole client under floods of several sizes, from ravelle_client_bench's
      JSON lines: processor time per alert of the client and of raw inflation
      of the same bytes, and the longest event-loop stall (wall clock and the
      client's processor time within it)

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


def plot_flood(paths, out):
    runs = []
    for path in paths:
        with open(path, encoding="utf-8") as stream:
            runs += [json.loads(line) for line in stream if line.strip().startswith("{")]
    runs = sorted((run for run in runs if run.get("mode") == "flood"), key=lambda run: run["alerts"])
    if not runs:
        sys.exit("plot: no flood runs in " + ", ".join(paths))
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "flood.dat")
        with open(data, "w", encoding="utf-8") as stream:
            for run in runs:
                inflate = 1e6 / run["raw_inflate_alerts_per_s"] if run["raw_inflate_alerts_per_s"] > 0 else 0
                stream.write(f"{run['alerts'] / 1000} {run['cpu_us_per_alert']} {inflate} "
                             f"{run['longest_stall_ms']} {run.get('longest_stall_cpu_ms', 0)}\n")
        gnuplot("\n".join([
            "set terminal svg size 900,400 dynamic noenhanced font 'sans,12'",
            f"set output {quoted(out)}",
            "set multiplot layout 1,2 title 'The whole client under a flood of mixed alerts'",
            "set xlabel 'alerts in the flood (thousands)'",
            "set xrange [0:*]",
            "set yrange [0:*]",
            "set grid",
            "set key top right",
            "set ylabel 'processor time per alert (µs)'",
            f"plot {quoted(data)} using 1:2 with linespoints title 'client, socket to painted grid', "
            f"{quoted(data)} using 1:3 with linespoints title 'raw inflation of the same bytes'",
            "set ylabel 'longest event-loop stall (ms)'",
            f"plot {quoted(data)} using 1:4 with linespoints title 'longest stall (wall clock)', "
            f"{quoted(data)} using 1:5 with linespoints title \"client's processor time within it\", "
            "100 with lines dt 2 title 'target'",
            "unset multiplot",
        ]) + "\n")


def main(argv):
    if len(argv) >= 4 and argv[1] == "lists":
        plot_lists(argv[2:-1], argv[-1])
        return 0
    if len(argv) >= 4 and argv[1] == "flood":
        plot_flood(argv[2:-1], argv[-1])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
