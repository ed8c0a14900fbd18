#!/usr/bin/python3
"""The table of scripts/bench-display.sh from its results (one JSON line per
run): for every window kind and rate, the client's CPU per alert and share of
one core in each mode, as minimum–median of the runs, and the alerts a second
one window received (median over every mode's runs).

    bench/display_table.py build/bench-display/results.jsonl [MODE ...]"""
import json
import statistics
import sys


def number(value):
    """Three significant digits, never in exponent form."""
    return f"{value:.0f}" if value >= 100 else f"{value:.3g}"


def per_alert(values):
    """Minimum–median of CPU per alert, in the unit that suits the minimum."""
    low, middle = min(values), statistics.median(values)
    scale, unit = (1000, "ms") if low >= 1000 else (1, "µs")
    if len(values) == 1:
        return f"{number(low / scale)} {unit}"
    return f"{number(low / scale)}–{number(middle / scale)} {unit}"


def share(values):
    low, middle = 100 * min(values), 100 * statistics.median(values)
    return f"{low:.1f} %" if len(values) == 1 else f"{low:.1f}–{middle:.1f} %"


def main():
    # A run without an alert in its measured time has no figure.
    runs = [r for r in (json.loads(line) for line in open(sys.argv[1]) if line.strip()) if r["alerts"] > 0]
    modes = sys.argv[2:] or list(dict.fromkeys(r["mode"] for r in runs))
    cases = list(dict.fromkeys((r["kind"], r["rate_per_window"]) for r in runs))
    print("| window | rate | " + " | ".join(f"{m}: CPU per alert (share of a core)" for m in modes)
          + " | received per s |")
    print("|---|---|" + "---|" * len(modes) + "---|")
    for kind, rate in cases:
        row = [kind, f"{rate:,g}"]
        received = []
        for mode in modes:
            mine = [r for r in runs if (r["kind"], r["rate_per_window"], r["mode"]) == (kind, rate, mode)]
            if mine:
                row.append(f"{per_alert([r['cpu_us_per_alert'] for r in mine])} "
                           f"({share([r['core_share'] for r in mine])})")
            else:
                row.append("–")
            received += [r["received_per_s"] / r["windows"] for r in mine]
        row.append(f"{statistics.median(received):,.0f}" if received else "–")
        print("| " + " | ".join(row) + " |")
    active = {r["mode"]: r["accessibility"] for r in runs}
    print(f"\naccessibility active: {active}")


if __name__ == "__main__":
    main()
