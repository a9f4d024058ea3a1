#!/bin/sh
# Speed of a collection: 1,000 copies of the example song (each with its
# signature file, under ten folders) converted three ways in the same run:
# kelvo --batch --jobs=8, a shell loop running kelvo once per song, and
# xargs -P 8 running kelvo once per song. Every way writes the 1,000 MIDI
# files into a folder of its own. Prints the median of each and the ratios
# to --batch; --batch should be at least six times faster than the loop and
# no slower than xargs. Also prints the peak memory of --batch and of one
# single-song run, and last the figures as the README states them, so that
# the README can be refreshed with that line.
#
#   cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build
#   bench/batch.sh build [runs]
#
# KELVO=path/to/kelvo times another binary.
set -eu

build=${1:-build}
runs=${2:-5}
kelvo=${KELVO:-$build/kelvo}
case $kelvo in /*) ;; *) kelvo=$(pwd)/$kelvo ;; esac
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo_batch.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The collection: names are unique, so the single-song runs can all write
# into one folder.
d=0
while [ "$d" -lt 10 ]; do
  mkdir -p "$work/col/set$d"
  s=0
  while [ "$s" -lt 100 ]; do
    name="song$d$(printf %02d "$s")"
    cp "$here/examples/song.zmd" "$work/col/set$d/$name.zmd"
    cp "$here/examples/song.sig" "$work/col/set$d/$name.sig"
    s=$((s + 1))
  done
  d=$((d + 1))
done
find "$work/col" -name '*.zmd' | sort >"$work/list"

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

fresh() { rm -rf "$work/out" && mkdir "$work/out"; }
by_batch() { "$kelvo" --batch --jobs=8 --quiet --out-dir="$work/out" "$work/col" >/dev/null 2>&1; }
by_loop() {
  (cd "$work/out" && while read -r f; do "$kelvo" "$f" >/dev/null 2>&1; done <"$work/list")
}
by_xargs() { (cd "$work/out" && tr '\n' '\0' <"$work/list" | xargs -0 -n 1 -P 8 "$kelvo" >/dev/null 2>&1); }

# Times one way into $work/$1.times, checking that it wrote every file.
time_way() {
  fresh
  t0=$(now_ns)
  "by_$1" || true
  t1=$(now_ns)
  echo $((t1 - t0)) >>"$work/$1.times"
  n=$(find "$work/out" -name '*.MID' | wc -l)
  [ "$n" -eq 1000 ] || { echo "$1 wrote $n files, not 1000" >&2; exit 1; }
}

for way in batch loop xargs; do : >"$work/$way.times"; done
fresh
by_batch  # warm-up
i=0
while [ "$i" -lt "$runs" ]; do
  for way in batch loop xargs; do time_way "$way"; done
  i=$((i + 1))
done

# Every way wrote the same bytes as the others.
fresh && by_batch && mv "$work/out" "$work/out.batch"
fresh && by_xargs
for f in "$work"/out/*.MID; do
  name=$(basename "$f")
  cmp -s "$f" "$(find "$work/out.batch" -name "$name")" || { echo "$name differs" >&2; exit 1; }
done

batch=$(median <"$work/batch.times")
loop=$(median <"$work/loop.times")
xargs=$(median <"$work/xargs.times")
peak_batch=""
peak_one=""
if [ -x /usr/bin/time ]; then
  fresh
  peak_batch=$(/usr/bin/time -f %M "$kelvo" --batch --jobs=8 --quiet --out-dir="$work/out" "$work/col" 2>&1 >/dev/null | tail -n 1)
  peak_one=$(cd "$work/out" && /usr/bin/time -f %M "$kelvo" "$(head -n 1 "$work/list")" 2>&1 >/dev/null | tail -n 1)
fi

cores=$(nproc 2>/dev/null || echo "?")
awk -v b="$batch" -v l="$loop" -v x="$xargs" -v r="$runs" -v pb="$peak_batch" -v po="$peak_one" -v c="$cores" 'BEGIN {
  printf "1000 songs, median of %d runs each\n", r
  printf "  kelvo --batch --jobs=8   %8.3f s\n", b / 1e9
  printf "  shell loop               %8.3f s   %5.2fx the time of --batch\n", l / 1e9, l / b
  printf "  xargs -P 8               %8.3f s   %5.2fx the time of --batch\n", x / 1e9, x / b
  if (pb != "") printf "peak memory: --batch --jobs=8 %d KiB, one song %d KiB\n", pb, po
  printf "\nFor the README:\n"
  printf "On a machine of %s cores, median of %d runs: `--batch\n--jobs=8` %.2f s, a shell loop running kelvo once per song %.2f s (%.1f\ntimes as long), `xargs -P 8` %.2f s (%.1f times as long).\n", c, r, b / 1e9, l / 1e9, l / b, x / 1e9, x / b
}'
