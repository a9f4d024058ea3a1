"""The calls themselves: options three ways, refusals, readers, buffers,
letter case, memory failure and the result's own face."""

import array
import pickle
import subprocess
import sys
import textwrap

import pytest

import kelvo
from conftest import copy_tree, folder_files

# Each switch set and the fields that say the same.
OPTION_CASES = [
    (["-l3"], {"loop_count": 3}),
    (["-l0", "-f0", "-d480"], {"loop_count": 0, "fade_speed": 0, "fade_delay": 480}),
    (["-j", "-m", "-u", "-a"], {"fit_loops": True, "fm_tracks": True, "round_tempo": True, "timer_a": True}),
    (["-r"], {"release": kelvo.ReleaseMode.OMIT_KEY_OFFS}),
    (["-r9"], {"release": "cut-gates", "release_gate": 9}),
    (["-i"], {"embed_init": True}),
    (["-i7", "-x3", "-b5"], {"embed_init": True, "init_interval": 7, "exclusive_wait": 3, "bend_interval": 5}),
    (["-s", "-t64"], {"running_status": False, "track_buffer_kb": 64}),
    (["-g", "other.sig"], {"signature_file": "other.sig"}),
    (["--lang=en", "--encoding=utf-8"], {"language": "en", "encoding": kelvo.Encoding.UTF8}),
    (["--meta-text=utf-8"], {"meta_text": "utf-8"}),
]


@pytest.mark.parametrize("switches, given", OPTION_CASES, ids=lambda c: " ".join(c) if isinstance(c, list) else "")
def test_options_as_fields_as_a_record_and_as_switches_agree(songs, switches, given):
    options = kelvo.Options.from_switches(switches)
    assert options == kelvo.Options(**given)
    song = songs / "songs" / "SONG03.ZMD"  # FM, a drum track: every option shows
    zmd, files = song.read_bytes(), folder_files(song.parent)
    by_fields = kelvo.convert(zmd, name=song.name, files=files, **given)
    assert by_fields == kelvo.convert(zmd, name=song.name, files=files, options=options)
    # Fields given by keyword go over the record's.
    assert by_fields == kelvo.convert(zmd, name=song.name, files=files,
                                      options=kelvo.Options(loop_count=7, signature_file="x"),
                                      **{"loop_count": 2, "signature_file": "", **given})


def test_from_switches_starts_from_given_options_and_warns():
    start = kelvo.Options(loop_count=5, fm_tracks=True)
    assert kelvo.Options.from_switches(["-j"], start) == kelvo.Options(loop_count=5, fm_tracks=True, fit_loops=True)
    with pytest.warns(kelvo.SwitchWarning):
        kelvo.Options.from_switches(["-l3", "a" * 80])


# A field outside the range of its switch: refused with the program's
# message, naming the field.
BAD_FIELDS = [
    ({"loop_count": -1}, "loop_count"),
    ({"fade_speed": 128}, "fade_speed"),
    ({"bend_interval": 0}, "bend_interval"),
    ({"exclusive_wait": 200}, "exclusive_wait"),
    ({"release": "cut-gates", "release_gate": 128}, "release_gate"),
    ({"embed_init": True, "init_interval": 128}, "init_interval"),
    ({"track_buffer_kb": 0}, "track_buffer_kb"),
    ({"loop_count": 2**40}, "loop_count"),
    ({"release": "sideways"}, "release"),
    ({"language": "fr"}, "language"),
    ({"meta_text": "latin-1"}, "meta_text"),
]


@pytest.mark.parametrize("given, field", BAD_FIELDS, ids=lambda c: c if isinstance(c, str) else "")
def test_a_bad_option_raises_value_error_naming_the_field(example, given, field):
    with pytest.raises(ValueError) as raised:
        kelvo.convert(example, **{"language": "en", **given})
    assert isinstance(raised.value, kelvo.OptionError)
    assert raised.value.field == field and field in str(raised.value)


def test_a_refusal_is_the_program_s_message_in_its_language(example):
    with pytest.raises(kelvo.OptionError, match=r"^Error: bend_interval: number too large; give one from 1 to 127\.$"):
        kelvo.convert(example, bend_interval=128, language="en")
    with pytest.raises(kelvo.OptionError, match="^loop_count:無効な数字を指定しました。$"):
        kelvo.convert(example, loop_count=-1)


@pytest.mark.parametrize("switches, status", [
    (["-z"], 1), (["-o", "x.mid"], 1), (["-c"], 1), (["-l99999999999"], 1), (["--lang=fr"], 1),
    (["--help"], 0), (["--version"], 0),
])
def test_switches_that_give_no_options_raise(switches, status):
    with pytest.raises(kelvo.OptionError) as raised:
        kelvo.Options.from_switches(switches)
    assert raised.value.status == status and str(raised.value)


def test_arguments_of_the_wrong_type_raise_type_error(example):
    for call in (lambda: kelvo.convert(example, loop_count="3"),
                 lambda: kelvo.convert(example, fit_loops="yes"),
                 lambda: kelvo.convert(example, no_such_field=1),
                 lambda: kelvo.convert(example, options={"loop_count": 3}),
                 lambda: kelvo.convert(example, files=42),
                 lambda: kelvo.convert("not bytes"),
                 lambda: kelvo.Options.from_switches("-l3")):
        with pytest.raises(TypeError):
            call()


def test_a_failed_conversion_returns_a_result_that_raises_on_request(songs):
    result = kelvo.convert_file(songs / "bad" / "NOMDD.ZMD", language="en")
    assert (result.ok, result.status, result.midi) == (False, 1, b"")
    assert result.side_files == (kelvo.SideFile("NOMDD.sig", mdd=False, found=False),
                                 kelvo.SideFile("NOSUCH.MDD", mdd=True, found=False))
    with pytest.raises(kelvo.ConversionError) as raised:
        result.raise_for_status()
    error = raised.value
    assert (error.status, error.result) == (1, result)
    assert error.message == result.error and "NOSUCH.MDD" in error.message
    assert [m.text.strip("\n") for m in result.messages if m.kind == kelvo.MessageKind.ERROR][0] == error.message


def test_a_converted_result_holds_the_song_s_facts(songs):
    song = kelvo.convert_file(songs / "songs" / "SONG03.ZMD", fm_tracks=False)
    assert song.ok and song.raise_for_status() is song and song.error is None
    assert repr(song) == f"<kelvo.Result status=0 title='kelvo song 03' length={song.length_seconds:.2f}s " \
                         f"midi={len(song.midi)} bytes>"
    assert [(t.kind, t.converted) for t in song.tracks][-1] == (kelvo.TrackKind.FM, False)
    assert all(t.converted and t.notes > 0 for t in song.tracks if t.kind != kelvo.TrackKind.FM)
    japanese = kelvo.convert_file(songs / "songs" / "SONG04.ZMD")
    assert japanese.title == "テスト曲 04"
    signed = kelvo.convert_file(songs / "songs" / "SONG01.ZMD")
    assert signed.tracks[0].name == "Lead"
    assert signed.side_files == (kelvo.SideFile("SONG01.sig", mdd=False, found=True),)
    warned = kelvo.convert_file(songs / "warned" / "LOOPWARN.ZMD", language="en")
    assert warned.ok and len(warned.warnings) == 1
    assert warned.warnings[0] in warned.messages_bytes.decode("cp932")
    # Results are plain records: equal when they hold the same, and picklable
    # for a process pool.
    assert pickle.loads(pickle.dumps(song)) == song


def reader_case(files, raise_for=None, error=None, found_as=None):
    def read(name):
        if name == raise_for:
            raise error
        if found_as and name in found_as:
            return files[found_as[name]], found_as[name]
        return files.get(name)
    return read


def test_a_reader_is_called_by_name_and_its_exceptions_count_as_unreadable_files(songs):
    folder = songs / "songs"
    files = folder_files(folder)
    song = (folder / "SONG02.ZMD").read_bytes()  # asks for SETUP02.MDD
    asked = []

    def recording(name):
        asked.append(name)
        return files.get(name)

    expected = kelvo.convert(song, name="SONG02.ZMD", files=files)
    assert kelvo.convert(song, name="SONG02.ZMD", files=recording) == expected
    assert asked == ["SONG02.sig", "SETUP02.MDD"]

    for error in (RuntimeError("no access"), KeyError("SETUP02.MDD"), KeyboardInterrupt()):
        failed = kelvo.convert(song, name="SONG02.ZMD", files=reader_case(files, "SETUP02.MDD", error),
                               language="en")
        assert failed.status == 1 and "SETUP02.MDD" in failed.error
    wrong_type = kelvo.convert(song, name="SONG02.ZMD", files=lambda name: 42 if name.endswith("MDD") else None)
    assert wrong_type.status == 1

    # A file found by another name is quoted by the name found.
    renamed = dict(files, **{"setup02.mdd": files["SETUP02.MDD"]})
    del renamed["SETUP02.MDD"]
    found = kelvo.convert(song, name="SONG02.ZMD", files=reader_case(renamed, found_as={"SETUP02.MDD": "setup02.mdd"}))
    assert found.ok and found.midi == expected.midi
    assert found.side_files[-1] == kelvo.SideFile("setup02.mdd", mdd=True, found=True)


def test_a_signature_file_in_another_letter_case_is_found(songs, program, tmp_path):
    folder = copy_tree(songs / "songs", tmp_path / "songs")
    (folder / "SONG07.sig").rename(folder / "song07.SIG")
    original = kelvo.convert_file(songs / "songs" / "SONG07.ZMD")
    moved = kelvo.convert_file(folder / "SONG07.ZMD")
    expected = program(folder, "SONG07.ZMD", out=tmp_path / "out")
    assert (moved.status, moved.midi, moved.messages_bytes) == (expected.status, expected.midi, expected.messages)
    assert moved.midi == original.midi and moved.tracks == original.tracks
    assert moved.side_files == (kelvo.SideFile("song07.SIG", mdd=False, found=True),
                                kelvo.SideFile("SETUP07.MDD", mdd=True, found=True))
    assert b"song07.SIG" in moved.messages_bytes


def test_convert_file_raises_os_errors_as_open_does(tmp_path):
    with pytest.raises(FileNotFoundError):
        kelvo.convert_file(tmp_path / "NOSUCH.ZMD")
    with pytest.raises(IsADirectoryError):
        kelvo.convert_file(tmp_path)


def test_buffers_of_every_kind_are_read_in_place(example, example_sig):
    expected = kelvo.convert(example, files={"song.sig": example_sig})
    facts = kelvo.describe(expected.midi)
    padded = b"xx" + example + b"yy"
    kinds = (bytearray, memoryview, lambda b: memoryview(b"xx" + b + b"yy")[2:-2], lambda b: array.array("B", b))
    for kind in kinds:
        assert kelvo.convert(kind(example), files={"song.sig": example_sig}) == expected
        assert kelvo.describe(kind(expected.midi)) == facts
    # The caller's bytearray is held, not copied, while the song converts.
    held = bytearray(example)
    resized = []

    def read(name):
        try:
            held.extend(b"more")
            resized.append(True)
        except BufferError:
            resized.append(False)
        return example_sig if name == "song.sig" else None

    assert kelvo.convert(held, files=read) == expected
    assert resized == [False]
    with pytest.raises(BufferError):
        kelvo.convert(memoryview(padded)[::2])


def test_running_out_of_memory_gives_status_10(example):
    def no_memory(name):
        raise MemoryError
    result = kelvo.convert(example, files=no_memory, language="en")
    assert (result.status, result.midi, result.messages[-1].kind) == (10, b"", kelvo.MessageKind.ERROR)


def test_a_conversion_under_a_bound_on_memory_gives_status_10_without_a_crash(songs):
    # The long song's MIDI file (39 MB) does not fit under the bound; the
    # process goes on and reports the status.
    script = textwrap.dedent(f"""
        import resource, sys, kelvo
        zmd = open({str(songs / "slow" / "SLOW.ZMD")!r}, "rb").read()
        with open("/proc/self/statm") as statm:
            used = int(statm.read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (used + (24 << 20), resource.RLIM_INFINITY))
        result = kelvo.convert(zmd, language="en")
        print(result.status, result.error)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("10 ")


# A song on disk, the path given to convert_file, and the argument the
# program run in the song's folder is given for it.
NAME_CASES = [
    ("-x.zmd", "-x.zmd", "./-x.zmd"),  # a name that would be a switch
    ("SONG.ZMD", "song.zmd", "song.zmd"),  # found in another letter case
]


@pytest.mark.parametrize("on_disk, given, argument", NAME_CASES)
def test_songs_are_named_as_the_program_names_them(example, example_sig, program, tmp_path, on_disk, given, argument):
    folder = tmp_path / "songs"
    folder.mkdir()
    (folder / on_disk).write_bytes(example)
    (folder / (on_disk[:-4] + ".sig")).write_bytes(example_sig)
    expected = program(folder, argument, out=tmp_path / "out")
    got = kelvo.convert_file(folder / given)
    assert (got.status, got.midi, got.messages_bytes) == (expected.status, expected.midi, expected.messages)
    assert got.ok and got.side_files[0].found
