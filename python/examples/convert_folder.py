"""Turns a folder of ZMD songs into MIDI files, on every processor, and opens
one of them with mido.

    python3 convert_folder.py SONGS MIDI [--loops N]

Every song below SONGS (a .zmd name in any letter case) is converted as
`kelvo SONG` converts it in its own folder, its signature and MDD files
included; its MIDI file goes to the same place below MIDI, named as the
program names it (SONG.ZMD becomes SONG.MID). Exits with 1 when a song failed.
"""

import argparse
import io
import os
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import kelvo


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("songs", type=Path)
    parser.add_argument("midi", type=Path)
    parser.add_argument("--loops", type=int, default=2, help="plays of each loop (-L)")
    args = parser.parse_args()

    paths = sorted(p for p in args.songs.rglob("*") if p.suffix.lower() == ".zmd" and p.is_file())
    options = kelvo.Options(loop_count=args.loops, fit_loops=True)

    def convert(path: Path) -> "tuple[Path, kelvo.Result]":
        return path, kelvo.convert_file(path, options=options)

    failed = 0
    written = []
    # kelvo releases the GIL while it converts, so threads run in parallel.
    with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        for path, result in pool.map(convert, paths):
            if not result.ok:
                failed += 1
                print(f"{path}: failed ({result.status}): {result.error}", file=sys.stderr)
                continue
            target = (args.midi / path.relative_to(args.songs)).with_suffix(".MID")
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(result.midi)
            written.append((target, result))
            print(f"{target}: {result.title!r}, {result.length_seconds:.1f} s, {len(result.warnings)} warnings")

    print(f"{len(written)} converted, {failed} failed")
    if written:
        try:
            import mido
        except ImportError:
            return 1 if failed else 0
        target, result = written[0]
        song = mido.MidiFile(file=io.BytesIO(result.midi))
        print(f"{target} in mido: {len(song.tracks)} tracks, {song.length:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
