#!/bin/sh
# Whole-program speed: converts each song and copies its finished file with
# cp, both several times in the same run, and prints the medians and their
# ratio. Two songs:
# - dense: 16 tracks x 12,000 notes of 48 clocks under a software pitch LFO,
#   about 29.6 MB of MIDI at -B1;
# - plain: 16 tracks x 100,000 plain notes (gate 44 of 48), about 9.6 MB.
# Each conversion should stay within five times its copy. The conversion
# syncs the file it writes to the disk, which cp does not; a second line
# times the same conversion written to standard output (redirected into a
# file, not synced), to tell the converter's own time from the disk's.
#
#   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_BENCH=ON -DKELVO_BUILD_TESTS=OFF
#   cmake --build build-bench && bench/whole_program.sh build-bench [runs]
#
# KELVO=path/to/kelvo times another binary on the same songs (for a
# before-and-after comparison).
set -eu

build=${1:-build-bench}
runs=${2:-9}
kelvo=${KELVO:-$build/kelvo}
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo_whole.XXXXXX")
trap 'rm -rf "$work"' EXIT

now_ns() { date +%s%N; }

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure NAME: times the conversion of $work/NAME.zmd against cp of its output.
measure() {
  name=$1
  song="$work/$name.zmd"
  "$build/make_dense_song" "$song" "$name"

  # One warm-up conversion; its output is the file that cp copies.
  "$kelvo" "$song" -o "$work/warm.mid" -B1 >/dev/null 2>&1
  out="$work/warm.MID"
  [ -f "$out" ] || out="$work/warm.mid"
  bytes=$(wc -c <"$out")

  : >"$work/convert.times"
  : >"$work/copy.times"
  : >"$work/stdout.times"
  i=0
  while [ "$i" -lt "$runs" ]; do
    rm -f "$work/run.MID" "$work/run.mid" "$work/copy.mid"
    t0=$(now_ns)
    "$kelvo" "$song" -o "$work/run.mid" -B1 >/dev/null 2>&1
    t1=$(now_ns)
    cp "$out" "$work/copy.mid"
    t2=$(now_ns)
    "$kelvo" "$song" -c -B1 >"$work/stdout.mid" 2>/dev/null
    t3=$(now_ns)
    echo $((t1 - t0)) >>"$work/convert.times"
    echo $((t2 - t1)) >>"$work/copy.times"
    echo $((t3 - t2)) >>"$work/stdout.times"
    i=$((i + 1))
  done

  run_out="$work/run.MID"
  [ -f "$run_out" ] || run_out="$work/run.mid"
  cmp -s "$out" "$run_out" || { echo "conversions differ from run to run" >&2; exit 1; }

  convert=$(median <"$work/convert.times")
  copy=$(median <"$work/copy.times")
  stdout=$(median <"$work/stdout.times")
  rss=""
  if [ -x /usr/bin/time ]; then
    rss=$(/usr/bin/time -f %M "$kelvo" "$song" -o "$work/rss.mid" -B1 2>&1 >/dev/null | tail -n 1)
  fi

  awk -v n="$name" -v b="$bytes" -v c="$convert" -v p="$copy" -v s="$stdout" -v r="$runs" -v m="$rss" 'BEGIN {
    printf "%s song: %d MIDI bytes, medians of %d runs\n", n, b, r
    printf "convert   %8.1f ms  %7.1f MB/s\n", c / 1e6, b / (c / 1e9) / 1e6
    printf "cp        %8.1f ms  %7.1f MB/s\n", p / 1e6, b / (p / 1e9) / 1e6
    printf "ratio     %8.2f x cp\n", c / p
    printf "to stdout %8.1f ms  %7.2f x cp (not synced)\n", s / 1e6, s / p
    if (m != "") printf "peak RSS  %8.1f MB  (%.2f x output)\n", m / 1024, m * 1024 / b
  }'
  rm -f "$work"/*.mid "$work"/*.MID
}

measure dense
measure plain
