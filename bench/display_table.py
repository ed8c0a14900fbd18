#!/usr/bin/python3
"""The table of scripts/bench-display.sh from its results (one JSON line per
run): for every window kind and rate, the client's CPU per alert and share of
one core in each mode, as minimum–median of the runs, and the alerts a second
one window received (median over every mode's runs).

    bench/display_table.py build/bench-display/results.jsonl [MODE ...]"""
import json
import statistics
import sys


def per_alert(microseconds):
    if microseconds >= 1000:
        return f"{microseconds / 1000:.2f} ms"
    return f"{microseconds:.3g} µs"


def share(fraction):
    return f"{100 * fraction:.1f} %"


def cell(values, show):
    if not values:
        return "–"
    low, middle = min(values), statistics.median(values)
    return show(low) if len(values) == 1 else f"{show(low)} – {show(middle)}"


def main():
    # A run without an alert in its measured time has no figure.
    runs = [r for r in (json.loads(line) for line in open(sys.argv[1]) if line.strip()) if r["alerts"] > 0]
    modes = sys.argv[2:] or list(dict.fromkeys(r["mode"] for r in runs))
    cases = list(dict.fromkeys((r["kind"], r["rate_per_window"]) for r in runs))
    print("| window | rate | " + " | ".join(f"{m}: CPU per alert | {m}: share" for m in modes)
          + " | received per s |")
    print("|---|---|" + "---|---|" * len(modes) + "---|")
    for kind, rate in cases:
        row = [kind, f"{rate:,g}"]
        received = []
        for mode in modes:
            mine = [r for r in runs if (r["kind"], r["rate_per_window"], r["mode"]) == (kind, rate, mode)]
            row.append(cell([r["cpu_us_per_alert"] for r in mine], per_alert))
            row.append(cell([r["core_share"] for r in mine], share))
            received += [r["received_per_s"] / r["windows"] for r in mine]
        row.append(f"{statistics.median(received):,.0f}" if received else "–")
        print("| " + " | ".join(row) + " |")
    active = {r["mode"]: r["accessibility"] for r in runs}
    print(f"\naccessibility active: {active}")


if __name__ == "__main__":
    main()
