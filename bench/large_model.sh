#!/bin/sh
# Time and peak resident size of tarn-run on a chain of N sum blocks (default 100,000) fed by a
# clock, laid out in a grid, over the default 301 steps: once loading only (--no-run), once
# loading and running, and once writing the diagram (--diagram) without running.
# Usage: bench/large_model.sh [BUILD_DIR] [N] [COLUMNS]   (default: build 100000 400)
# Set KEEP=FILE to keep the generated model as FILE.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
blocks=${2:-100000}
columns=${3:-400}
runner="$build/tarn-run"
if [ ! -x "$runner" ]; then
  echo "large_model: $runner not found; build first" >&2
  exit 2
fi
# GNU time (package time), from PATH: env runs the program, not the shell's own time.
if ! env time -v true >/dev/null 2>&1; then
  echo "large_model: GNU time is needed on PATH (package time)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
model="$work/chain.msm"

# Block 0 is a clock; block k (k >= 1) is a sum whose input u reads block k-1's output y.
# Blocks are 100 by 120 pixels on a 200-pixel grid, routed as the editor routes a new line.
awk -v n="$blocks" -v columns="$columns" '
function left(k) { return 40 + (k % columns) * 200 }
function top(k) { return 40 + int(k / columns) * 200 }
BEGIN {
  print "<?xml version=\"1.0\"?>"
  print "<root CreateTime=\"2026, January 01, 00:00:00\">"
  print "  <sim_parameters start_time=\"0\" end_time=\"3\" step_time=\"0.01\" />"
  print "  <components>"
  for (k = 0; k < n; ++k) {
    x = left(k); y = top(k)
    type = k == 0 ? 100 : 201
    name = k == 0 ? "Clock" : "S" k
    printf "    <component name=\"%s\" type=\"%d\" dll_path=\"\" function_name=\"\">\n", name, type
    print "      <comment />"
    printf "      <rect left=\"%d\" right=\"%d\" top=\"%d\" bottom=\"%d\" />\n", x, x + 100, y, y + 120
    if (k == 0) {
      print "      <inputs />"
    } else {
      print "      <inputs>"
      print "        <input name=\"u\" type=\"double\" default_value=\"0\">"
      printf "          <position x=\"%d\" y=\"%d\" />\n", x, y + 60
      print "        </input>"
      print "      </inputs>"
    }
    print "      <outputs>"
    print "        <output name=\"y\" type=\"double\">"
    printf "          <position x=\"%d\" y=\"%d\" />\n", x + 100, y + 60
    print "        </output>"
    print "      </outputs>"
    print "      <special />"
    print "    </component>"
  }
  print "  </components>"
  print "  <connLines>"
  for (k = 1; k < n; ++k) {
    sx = left(k - 1) + 105; sy = top(k - 1) + 60
    ex = left(k); ey = top(k) + 60
    if (ex - sx > 40) {
      b1 = int((sx + ex) / 2); b2 = -1; b3 = 0
    } else {
      b1 = sx + 20; b2 = int((sy + ey) / 2); b3 = ex - 20
    }
    printf "    <connLine break1x=\"%d\" break2y=\"%d\" break3x=\"%d\" inport=\"S%d.u\" outport=\"%s.y\">\n", \
      b1, b2, b3, k, k == 1 ? "Clock" : "S" (k - 1)
    printf "      <start_point x=\"%d\" y=\"%d\" />\n", sx, sy
    printf "      <end_point x=\"%d\" y=\"%d\" />\n", ex, ey
    print "    </connLine>"
  }
  print "  </connLines>"
  print "</root>"
}' >"$model"
[ -n "${KEEP:-}" ] && cp "$model" "$KEEP"

measure() { # label, then tarn-run's arguments
  label=$1
  shift
  status=0
  env time -v -o "$work/time.txt" "$runner" "$@" >/dev/null 2>"$work/stderr.txt" || status=$?
  peak_kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt")
  elapsed=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  echo "$label: exit $status, $elapsed elapsed, peak resident $((peak_kb / 1024)) MB"
  if [ "$status" -ne 0 ]; then sed 's/^/  /' "$work/stderr.txt" | head -5; fi
}

echo "tarn-run, chain of $blocks blocks ($(($(wc -c <"$model") / 1048576)) MB model file):"
measure "  load only (--no-run)" --no-run "$model"
measure "  load and run 301 steps" "$model"
measure "  load and --diagram (--no-run)" --no-run --diagram "$work/chain.svg" "$model"
[ -f "$work/chain.svg" ] && echo "  diagram: $(($(wc -c <"$work/chain.svg") / 1048576)) MB of SVG"
exit 0
