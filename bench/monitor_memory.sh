#!/bin/sh
# Peak resident size of tarn-run recording a clock and three sines in one monitor over 10^8
# steps (goal: below 200 MB). Builds nothing; writes about 4 GB to the cache folder
# ($XDG_CACHE_HOME/tarn or ~/.cache/tarn), which is freed when the run ends.
# Usage: bench/monitor_memory.sh [BUILD_DIR]   (default: build)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
runner="$build/tarn-run"
if [ ! -x "$runner" ]; then
  echo "monitor_memory: $runner not found; build first" >&2
  exit 2
fi
# GNU time (package time), from PATH: env runs the program, not the shell's own time.
if ! env time -v true >/dev/null 2>&1; then
  echo "monitor_memory: GNU time is needed on PATH (package time)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Whole seconds as steps: the times stay exact, so the run makes exactly 10^8 steps.
source_block() { # name type x A B
  cat <<EOF
    <component name="$1" type="$2" dll_path="" function_name="">
      <comment />
      <rect left="40" right="140" top="$3" bottom="$(($3 + 120))" />
      <inputs />
      <outputs>
        <output name="y" type="double">
          <position x="140" y="$(($3 + 60))" />
        </output>
      </outputs>
      <special$4 />
    </component>
EOF
}
line() { # from to
  cat <<EOF
    <connLine break1x="300" break2y="-1" break3x="0" inport="$2" outport="$1">
      <start_point x="145" y="0" />
      <end_point x="460" y="0" />
    </connLine>
EOF
}
{
  cat <<EOF
<?xml version="1.0"?>
<root CreateTime="2026, January 01, 00:00:00">
  <sim_parameters start_time="0" end_time="99999999" step_time="1" />
  <components>
EOF
  source_block Clock 100 40 ""
  source_block Slow 101 200 ' A="1" B="0.001" C="0"'
  source_block Fast 101 360 ' A="2" B="0.37" C="0.5"'
  source_block Wave 102 520 ' A="0.5" B="0.013" C="0"'
  cat <<EOF
    <component name="Curves" type="302" dll_path="" function_name="">
      <comment />
      <rect left="460" right="560" top="220" bottom="340" />
      <inputs>
EOF
  for input in t slow fast wave; do
    cat <<EOF
        <input name="$input" type="double" default_value="0">
          <position x="460" y="240" />
        </input>
EOF
  done
  cat <<EOF
      </inputs>
      <outputs />
      <special />
    </component>
  </components>
  <connLines>
EOF
  line Clock.y Curves.t
  line Slow.y Curves.slow
  line Fast.y Curves.fast
  line Wave.y Curves.wave
  cat <<EOF
  </connLines>
</root>
EOF
} >"$work/long_run.msm"

status=0
env time -v -o "$work/time.txt" "$runner" "$work/long_run.msm" || status=$?
peak_kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt")
elapsed=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
echo "tarn-run, 4-input monitor, 10^8 steps: exit $status, $elapsed elapsed," \
  "peak resident $((peak_kb / 1024)) MB (goal below 200 MB)"
