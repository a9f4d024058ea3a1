"""Fixtures: the native build (the kelvo program and make_songs) and the
songs make_songs writes. KELVO_BUILD_DIR names the build (by default build/
at the top of the checkout); without it the tests against the program are
skipped, unless KELVO_BUILD_DIR was given."""

import os
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import Sequence

import pytest

CHECKOUT = Path(__file__).resolve().parents[2]
MANY_SONGS = 400


def build_dir() -> Path:
    return Path(os.environ.get("KELVO_BUILD_DIR", CHECKOUT / "build"))


def native_tool(name: str) -> Path:
    tool = build_dir() / name
    if not os.access(tool, os.X_OK):
        message = f"needs the native build's {name} in {build_dir()} (set KELVO_BUILD_DIR)"
        if "KELVO_BUILD_DIR" in os.environ:
            pytest.fail(message)
        pytest.skip(message)
    return tool


@dataclass
class Run:
    status: int
    midi: bytes
    messages: bytes


@pytest.fixture(scope="session")
def program():
    """Runs the kelvo program in a folder, as `kelvo [switches] SONG`; its
    MIDI file goes to a scratch file outside the folder."""
    kelvo = native_tool("kelvo")

    def run(folder: Path, song: str, switches: Sequence[str] = (), *, out: Path) -> Run:
        out.mkdir(parents=True, exist_ok=True)
        target = out / "out.MID"
        target.unlink(missing_ok=True)
        done = subprocess.run([str(kelvo), *switches, song, "-o", str(out / "out.mid")], cwd=folder,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              env={"PATH": os.environ.get("PATH", "")})
        midi = target.read_bytes() if target.exists() else b""
        return Run(done.returncode, midi, done.stderr)

    return run


@pytest.fixture(scope="session")
def songs(tmp_path_factory) -> Path:
    """make_songs's songs: songs/, bad/, warned/, runaway/, slow/, and many/
    with MANY_SONGS more."""
    root = tmp_path_factory.mktemp("songs")
    subprocess.run([str(native_tool("make_songs")), str(root), str(MANY_SONGS)], check=True)
    return root


@pytest.fixture(scope="session")
def example() -> bytes:
    return (CHECKOUT / "examples" / "song.zmd").read_bytes()


@pytest.fixture(scope="session")
def example_sig() -> bytes:
    return (CHECKOUT / "examples" / "song.sig").read_bytes()


def folder_files(folder: Path) -> dict:
    """Every file of a folder, by name: the mapping convert's files take."""
    return {p.name: p.read_bytes() for p in folder.iterdir() if p.is_file()}


def copy_tree(source: Path, target: Path) -> Path:
    shutil.copytree(source, target)
    return target
