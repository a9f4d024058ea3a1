"""The package as its users meet it: the example, the version, docstrings
and the type stubs."""

import inspect
import subprocess
import sys

import pytest

import kelvo
from conftest import CHECKOUT

EXAMPLE = CHECKOUT / "python" / "examples" / "convert_folder.py"


def test_the_example_converts_a_folder_and_opens_a_song_with_mido(songs, tmp_path):
    pytest.importorskip("mido")
    done = subprocess.run([sys.executable, str(EXAMPLE), str(songs / "songs"), str(tmp_path)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    written = sorted(tmp_path.glob("*.MID"))
    assert [p.name for p in written] == [f"SONG{i:02}.MID" for i in range(1, 31)]
    for path in written:
        assert path.read_bytes() == kelvo.convert_file(songs / "songs" / (path.stem + ".ZMD"),
                                                       fit_loops=True).midi
    assert "30 converted, 0 failed" in done.stdout
    assert "SONG01.MID in mido: 3 tracks" in done.stdout
    # A failed song fails the run.
    failed = subprocess.run([sys.executable, str(EXAMPLE), str(songs / "bad"), str(tmp_path / "bad")],
                            capture_output=True, text=True, timeout=120)
    assert failed.returncode == 1 and "0 converted, 4 failed" in failed.stdout


def test_the_version_is_the_library_s():
    cmake = (CHECKOUT / "CMakeLists.txt").read_text()
    assert f"project(kelvo VERSION {kelvo.__version__} " in cmake
    assert kelvo.version() == kelvo.__version__


def test_every_call_and_record_has_a_docstring():
    for name in kelvo.__all__:
        thing = getattr(kelvo, name)
        assert inspect.getdoc(thing), name
    for method in (kelvo.Options.from_switches, kelvo.Result.raise_for_status):
        assert inspect.getdoc(method)


def test_the_stubs_let_mypy_check_a_caller(tmp_path):
    pytest.importorskip("mypy")
    caller = tmp_path / "caller.py"
    caller.write_text(
        "import kelvo\n"
        "result = kelvo.convert(b'', name='A.ZMD', loop_count=3)\n"
        "ticks: int = result.length_ticks\n"
        "title: str = result.title\n"
        "bad: str = result.status\n"
        "facts = kelvo.describe(result.midi)\n"
        "name: bytes = facts.tracks[0].name\n")
    done = subprocess.run([sys.executable, "-m", "mypy", "--cache-dir", str(tmp_path / "cache"),
                           "--no-error-summary", "--ignore-missing-imports", str(caller), str(EXAMPLE)], capture_output=True, text=True,
                          timeout=300)
    # Exactly the one wrong line is found: every other type is known (a
    # package mypy cannot read would give Any, and no error at all).
    assert done.stdout.strip().splitlines() == [
        f'{caller}:5: error: Incompatible types in assignment (expression has type "int", '
        f'variable has type "str")  [assignment]'], done.stdout
