"""Conversions release the GIL: a thread pool converts songs in parallel,
and the results do not depend on the number of threads."""

import threading
import time
from concurrent.futures import ThreadPoolExecutor

import kelvo
from conftest import MANY_SONGS, folder_files


def convert_all(paths, threads):
    with ThreadPoolExecutor(max_workers=threads) as pool:
        return list(pool.map(kelvo.convert_file, paths))


def test_eight_threads_give_the_results_of_one(songs):
    paths = sorted((songs / "many").glob("*.ZMD"))
    assert len(paths) == MANY_SONGS
    one = convert_all(paths, 1)
    assert all(r.ok for r in one)
    assert sum(1 for r in one if any(f.mdd and f.found for f in r.side_files)) >= MANY_SONGS // 5
    assert convert_all(paths, 8) == one


def test_other_threads_run_while_a_song_converts(songs):
    path = songs / "slow" / "SLOW.ZMD"
    with ThreadPoolExecutor(max_workers=1) as pool:
        started = time.monotonic()
        future = pool.submit(kelvo.convert_file, path)
        turns = 0
        while not future.done():
            turns += 1
            time.sleep(0.001)
        took = time.monotonic() - started
        assert future.result().ok
    # The conversion takes about a second; with the GIL held this thread
    # would not have run at all meanwhile.
    assert took > 0.2 and turns > took * 100


def test_the_reader_is_called_on_the_converting_thread(songs):
    folder = songs / "songs"
    files = folder_files(folder)
    song = (folder / "SONG07.ZMD").read_bytes()
    callers = []

    def read(name):
        callers.append(threading.get_ident())
        return files.get(name)

    def work():
        return threading.get_ident(), kelvo.convert(song, name="SONG07.ZMD", files=read)

    with ThreadPoolExecutor(max_workers=4) as pool:
        outcomes = list(pool.map(lambda _: work(), range(8)))
    expected = kelvo.convert(song, name="SONG07.ZMD", files=files)
    assert all(result == expected for _, result in outcomes)
    assert len(callers) == 16 and set(callers) <= {ident for ident, _ in outcomes}
