#!/usr/bin/env bash
# The window's figures in one run: the AppendMonitor benchmark (bench_app), then the real tw17,
# offscreen, with port 1 on the pseudo-terminal of a simulated module (tw17-sim), driven from
# inside by the tw17_figures preload: idle with the port closed, idle with the port open,
# then 100,000 logged lines, then CLR. Prints the figures as a Markdown table.
#
# usage: bench/ui_qt/window-figures.sh [BUILD_DIR]     (default: build)
#   TW17_FIGURES_IDLE_S=20    seconds of each idle spell (CPU time is scaled to a minute)
#   TW17_FIGURES_LINES=100000 lines the monitor box is filled to
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cmake --build "$build" --target bench_app tw17 tw17-sim tw17_figures >/dev/null

export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
cleanup() {
  [[ -n "${SIM_PID:-}" ]] && kill "$SIM_PID" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "## AppendMonitor (bench_app)"
"$build/bench/ui_qt/bench_app" --benchmark_format=json --benchmark_out="$work/bench.json" \
  --benchmark_out_format=json >/dev/null 2>&1
python3 - "$work/bench.json" <<'PY'
import json, sys
runs = {b["name"].split("/iterations")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
a = runs["BM_AppendAt"]
print("| box holds | AppendMonitor, median (mean) | rebuild the whole text, median (mean) |")
print("|---|---|---|")
for n in ("1000", "100000"):
    r = runs["BM_RebuildAt/" + n]
    print(f"| {int(n):,} lines | {a['at_' + n + '_us']:.1f} µs ({a['at_' + n + '_mean_us']:.1f} µs) "
          f"| {r['per_line_us']:,.0f} µs ({r['mean_us']:,.0f} µs) |")
g = runs["BM_AppendMonitor/100000"]
print(f"\nGrowth check: median append {g['first_us']:.1f} µs on lines 0-10,000, "
      f"{g['last_us']:.1f} µs on lines 90,000-100,000: last_over_first {g['last_over_first']:.2f} "
      f"(ratio of the means {g['sum_ratio']:.2f}); the check allows 1.5.")
PY

coproc SIM { exec "$build/src/sim/tw17-sim" 2>/dev/null; }
SIM_PID=$SIM_PID
read -r -t 10 slave <&"${SIM[0]}" || { echo "tw17-sim gave no terminal" >&2; exit 1; }

HOME="$work" XDG_CONFIG_HOME="$work/config" TW17_SERIAL_PORTS="1=$slave" \
  LD_PRELOAD="$build/bench/ui_qt/libtw17_figures.so" \
  timeout 900 "$build/src/ui_qt/tw17" 2>"$work/tw17.err" || {
    echo "tw17 under the preload failed:" >&2; cat "$work/tw17.err" >&2; exit 1; }

declare -A fig
while read -r tag name value; do
  [[ "$tag" == figure ]] && fig[$name]=$value
done <"$work/tw17.err"
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f MiB", kb / 1024 }'; }
echo
echo "## The real tw17, offscreen, port 1 on tw17-sim's terminal"
echo "| measure | value |"
echo "|---|---|"
echo "| VmRSS, main window up, port closed | $(mb "${fig[rss_idle_closed_kb]}") |"
echo "| VmRSS, idle with the port open | $(mb "${fig[rss_idle_open_kb]}") |"
echo "| VmRSS after ${fig[lines_logged]%.*} logged lines | $(mb "${fig[rss_lines_kb]}") |"
echo "| VmRSS after CLR | $(mb "${fig[rss_cleared_kb]}") |"
echo "| CPU time per minute, idle, port closed | $(printf '%.0f' "${fig[cpu_ms_per_min_closed]}") ms |"
echo "| CPU time per minute, idle, port open | $(printf '%.0f' "${fig[cpu_ms_per_min_open]}") ms |"
echo "| time to log the lines (read button pressed in batches) | ${fig[logging_s]} s |"
