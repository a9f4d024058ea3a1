"""convert, convert_file and describe against the kelvo program, over the
songs make_songs writes: the same MIDI bytes, exit status and message bytes
for the same switches, and describe's facts as --info reports them."""

import json
import subprocess
from pathlib import Path

import pytest

import kelvo
from conftest import folder_files, native_tool

SWITCH_SETS = [
    [],
    ["-l3", "-j", "-m"],
    ["-r4", "-s", "-b3", "-u", "-f0"],
    ["-r", "-i2", "-x5", "-d96", "-t1"],
    ["--lang=en", "--encoding=utf-8", "--meta-text=utf-8", "-m"],
]
FOLDERS = ["songs", "bad", "warned", "runaway"]


def song_paths(root: Path):
    return sorted(p for folder in FOLDERS for p in (root / folder).glob("*.ZMD"))


@pytest.mark.parametrize("switches", SWITCH_SETS, ids=lambda s: " ".join(s) or "defaults")
def test_every_song_converts_as_the_program_does(songs, program, tmp_path, switches):
    options = kelvo.Options.from_switches(switches)
    checked = 0
    for path in song_paths(songs):
        expected = program(path.parent, path.name, switches, out=tmp_path)
        from_file = kelvo.convert_file(path, options=options)
        from_bytes = kelvo.convert(path.read_bytes(), name=path.name, files=folder_files(path.parent),
                                   options=options)
        for got in (from_file, from_bytes):
            assert (got.status, got.messages_bytes) == (expected.status, expected.messages), path
            assert got.midi == expected.midi, path
        # The records cover the stream, in order.
        assert sum(m.size for m in from_file.messages) == len(from_file.messages_bytes)
        checked += 1
    assert checked >= 34


def test_a_long_song_converts_as_the_program_does(songs, program, tmp_path):
    path = songs / "slow" / "SLOW.ZMD"
    expected = program(path.parent, path.name, out=tmp_path)
    got = kelvo.convert_file(path)
    assert (got.status, got.messages_bytes, got.midi == expected.midi) == (expected.status, expected.messages, True)
    assert len(got.midi) > 30_000_000


def test_describe_reads_what_info_reports(songs):
    report = subprocess.run([str(native_tool("kelvo")), "--batch", "--info", "--report=-", "songs"],
                            cwd=songs, capture_output=True, check=True)
    records = json.loads(report.stdout)["songs"]
    assert len(records) == 30
    for record in records:
        result = kelvo.convert_file(songs / record["source"])
        facts = kelvo.describe(result.midi)
        assert facts.complete and facts.division == 48
        assert facts.title.decode("cp932") == record["title"] == result.title
        assert round(facts.length_seconds, 3) == record["length_seconds"]
        assert (facts.length_ticks, facts.length_seconds) == (result.length_ticks, result.length_seconds)
        # ZMD track k is MIDI track k + 1, after the conductor track.
        for k, track in enumerate(record["tracks"]):
            chunk = facts.tracks[k + 1]
            assert (chunk.notes, list(chunk.channels)) == (track["notes"], track["midi_channels"])
            ours = result.tracks[k]
            assert (ours.name, ours.notes, list(ours.midi_channels)) == (track["name"], track["notes"],
                                                                         track["midi_channels"])
