#!/bin/sh
# Instructions a note, counted by callgrind: the difference between a song
# of 16 tracks x N notes and one of 16 x 2N, over the 16 N notes more, so
# that start-up and the file's end are left out. Two songs:
# - plain: notes on key 60 of 48 clocks, gate 44, nothing live (N = 10,000);
# - dense: the whole-program benchmark's dense song, every note under a
#   software pitch LFO (N = 1,500).
# Counts do not move with the machine's load as timings do.
#
#   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_BENCH=ON -DKELVO_BUILD_TESTS=OFF
#   cmake --build build-bench && bench/instructions.sh build-bench
#
# KELVO=path/to/kelvo counts another binary on the same songs.
set -eu

build=${1:-build-bench}
kelvo=${KELVO:-$build/kelvo}
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo_instr.XXXXXX")
trap 'rm -rf "$work"' EXIT

# count KIND NOTES: instructions of one conversion of that song.
count() {
  song="$work/$1_$2.zmd"
  "$build/make_dense_song" "$song" "$1" "$2"
  valgrind --tool=callgrind --callgrind-out-file="$work/out.cg" \
    "$kelvo" "$song" -o "$work/out.mid" -B1 >/dev/null 2>&1
  awk '/^summary:/ { print $2 }' "$work/out.cg"
}

# per_note NAME KIND N: the instructions of the 16 N notes more.
per_note() {
  small=$(count "$2" "$3")
  large=$(count "$2" $(($3 * 2)))
  awk -v k="$1" -v n="$3" -v s="$small" -v l="$large" 'BEGIN {
    printf "%-6s %12.1f instructions a note  (16 x %d: %d, 16 x %d: %d)\n", k, (l - s) / (16 * n), n, s, 2 * n, l
  }'
}

per_note plain single 10000
per_note dense dense 1500
