#!/usr/bin/env bash
# Runs the benchmarks behind the plots of docs/performance.md and draws them:
#   bench/plot.sh          build, run and plot (several minutes)
#   bench/plot.sh --plot   plot again from the JSON of the last run
# JSON results go to build/bench-results/, plots to docs/*.svg.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
results="$root/build/bench-results"

scripts/install-deps.sh gnuplot-nox
if [ "${1:-}" != "--plot" ]; then
  scripts/build.sh build/bench -DRAVELLE_BUILD_TESTS=OFF -DRAVELLE_BUILD_BENCH=ON
  mkdir -p "$results"
  export QT_QPA_PLATFORM=offscreen
  # One process per run, so that each one's memory figures are its own.
  for filter in BM_GrollaTradingDay/250/ BM_ZandorTradingDay/250/; do
    name="${filter//\//_}"
    build/bench/bench/ravelle_bench --benchmark_filter="^$filter" \
      --benchmark_out="$results/${name%_}.json" --benchmark_out_format=json
  done
  : >"$results/flood.jsonl"
  for alerts in 100000 250000 500000; do
    build/bench/bench/ravelle_client_bench --flood "$alerts" | tee -a "$results/flood.jsonl"
  done
fi
python3 bench/plot.py lists "$results"/BM_*TradingDay_*.json docs/performance-lists.svg
python3 bench/plot.py flood "$results/flood.jsonl" docs/performance-flood.svg
echo "plot: wrote docs/performance-lists.svg and docs/performance-flood.svg"
