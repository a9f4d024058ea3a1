"""Times kelvo.convert_file over many songs with one thread and with several,
as a ThreadPoolExecutor runs them, and prints the speed-up.

    python3 bench/threads.py SONGS [--threads 8] [--runs 5]

SONGS is a folder that `make_songs DIR 400` wrote (its many/ folder is
used), or any folder of .ZMD songs. Each workload is timed over --runs runs
and the median is shown; the results of the two pools are checked to be
the same. The workloads: the songs as they are (a few hundred microseconds
each, mostly the work around the conversion), and the same songs with every
loop played 2000 times (most of the time in the conversion itself).
"""

import argparse
import statistics
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import kelvo


def timed(paths, threads, options):
    started = time.perf_counter()
    with ThreadPoolExecutor(max_workers=threads) as pool:
        results = list(pool.map(lambda path: kelvo.convert_file(path, options=options), paths))
    return time.perf_counter() - started, results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("songs", type=Path)
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    folder = args.songs / "many" if (args.songs / "many").is_dir() else args.songs
    paths = sorted(p for p in folder.iterdir() if p.suffix.lower() == ".zmd")
    print(f"kelvo {kelvo.__version__}: {len(paths)} songs from {folder}")
    for label, options in (("as written", kelvo.Options()),
                           ("loops x2000", kelvo.Options(loop_count=2000, fit_loops=True))):
        medians = {}
        for threads in (1, args.threads):
            times = []
            for _ in range(args.runs):
                seconds, results = timed(paths, threads, options)
                times.append(seconds)
            medians[threads] = statistics.median(times)
            if threads == 1:
                expected = results
            elif results != expected:
                raise SystemExit(f"{label}: {threads} threads give other results than one")
        midi = sum(len(r.midi) for r in expected)
        print(f"{label:12} 1 thread {medians[1] * 1000:7.1f} ms, {args.threads} threads "
              f"{medians[args.threads] * 1000:7.1f} ms: {medians[1] / medians[args.threads]:.1f}x "
              f"({midi / len(paths) / 1024:.0f} KiB of MIDI a song)")


if __name__ == "__main__":
    main()
