import { test } from 'node:test';
import assert from 'node:assert/strict';

import { clashesRead, destinationName, destinationPath, matchFiles, otherFiles, signatureName } from '../src/file-matching.js';

const file = (name) => ({ name, bytes: new Uint8Array([name.length]) });
const names = (files) => files.map((f) => f.name);

test('destination and signature names replace the extension as the program does', () => {
  const cases = [
    ['SONG.ZMD', 'SONG.MID', 'SONG.sig'],
    ['song.zmd', 'song.MID', 'song.sig'],
    ['a.b.Zmd', 'a.b.MID', 'a.b.sig'],
    ['.zmd', '.zmd.MID', '.zmd.sig'], // a leading dot begins no extension
    ['x.', 'x.MID', 'x.sig'],
    ['曲.ZMD', '曲.MID', '曲.sig'],
  ];
  for (const [song, mid, sig] of cases) {
    assert.equal(destinationName(song), mid, song);
    assert.equal(signatureName(song), sig, song);
  }
});

test('each song gets its own signature file in any letter case and every MDD file', () => {
  const { songs, ignored } = matchFiles(
    ['A.ZMD', 'b.zmd', 'a.SIG', 'B.sig', 'SETUP.mdd', 'other.MDD', 'c.sig', 'readme.txt', 'A.ZMD.bak'].map(file),
  );
  assert.deepEqual(songs.map((s) => [s.file.name, s.signature?.name ?? null, names(s.mdd)]), [
    ['A.ZMD', 'a.SIG', ['SETUP.mdd', 'other.MDD']],
    ['b.zmd', 'B.sig', ['SETUP.mdd', 'other.MDD']],
  ]);
  // c.sig belongs to no song.
  assert.deepEqual(names(ignored), ['c.sig', 'readme.txt', 'A.ZMD.bak']);
});

test('of signature files differing only in case the first in byte order is taken', () => {
  const { songs, ignored } = matchFiles(['song.ZMD', 'song.sig', 'SONG.SIG', 'Song.Sig'].map(file));
  assert.equal(songs[0].signature.name, 'SONG.SIG');
  // The others stay unread, as on disk.
  assert.deepEqual(names(ignored), ['song.sig', 'Song.Sig']);
});

test('a file given again under the same name replaces the earlier one; differing bytes are a clash', () => {
  const first = { name: 'x.zmd', bytes: new Uint8Array([1]) };
  const again = { name: 'x.zmd', bytes: new Uint8Array([2]) };
  const mdd = { name: 'INIT.MDD', bytes: new Uint8Array([1]) };
  const { songs } = matchFiles([first, file('y.zmd'), mdd, again, { ...mdd }]);
  assert.deepEqual(names(songs.map((s) => s.file)), ['x.zmd', 'y.zmd']);
  assert.equal(songs[0].file.bytes[0], 2);
  assert.deepEqual([...songs[0].clashes], ['x.zmd']); // the same bytes twice are no clash
  const other = matchFiles([file('s.zmd'), mdd, { name: 'INIT.MDD', bytes: new Uint8Array([9]) }]).songs[0];
  assert.equal(other.mdd[0].bytes[0], 9);
  assert.deepEqual(clashesRead(other, ['s.sig', 'INIT.MDD']), ['INIT.MDD']);
});

test('in folders each song reads its own folder\'s files only, and songs come in path order', () => {
  const at = (path, byte = 0) => ({ path, bytes: new Uint8Array([byte]) });
  const { songs, ignored } = matchFiles([
    at('disk2/SONG.ZMD'), at('disk2/INIT.MDD', 2), at('disk1/bgm/SONG.ZMD'), at('disk1/bgm/song.sig'),
    at('disk1/INIT.MDD', 1), at('disk1/bgm/INIT.MDD', 3), at('disk1/A.zmd'), at('disk1/bgm/sub/x.ZMD'), at('loose.zmd'),
    at('disk1/bgm/readme.txt'),
  ]);
  assert.deepEqual(songs.map((s) => [s.path, s.folder, s.signature?.path ?? null, s.mdd.map((f) => f.bytes[0])]), [
    ['disk1/A.zmd', 'disk1', null, [1]],
    ['disk1/bgm/SONG.ZMD', 'disk1/bgm', 'disk1/bgm/song.sig', [3]],
    ['disk1/bgm/sub/x.ZMD', 'disk1/bgm/sub', null, []],
    ['disk2/SONG.ZMD', 'disk2', null, [2]],
    ['loose.zmd', '', null, []],
  ]);
  assert.deepEqual(ignored.map((f) => f.path), ['disk1/bgm/readme.txt']);
  assert.deepEqual(songs.map((s) => destinationPath(s.path)), ['disk1/A.MID', 'disk1/bgm/SONG.MID', 'disk1/bgm/sub/x.MID', 'disk2/SONG.MID', 'loose.MID']);
  assert.deepEqual(Object.keys(otherFiles(songs[1])), ['song.sig', 'INIT.MDD']);
});

test('a song without other files reads nothing; otherFiles names what it may read', () => {
  const { songs } = matchFiles([file('solo.zmd')]);
  assert.deepEqual(otherFiles(songs[0]), {});
  const both = matchFiles([file('s.zmd'), file('S.SIG'), file('X.MDD')]).songs[0];
  assert.deepEqual(Object.keys(otherFiles(both)), ['S.SIG', 'X.MDD']);
});

test('songs are known by a .zmd name in any case, nothing else', () => {
  const { songs, ignored } = matchFiles(['a.ZmD', 'b.zmdx', 'c.zm', 'zmd', '.zmd', 'd.mid'].map(file));
  assert.deepEqual(names(songs.map((s) => s.file)), ['a.ZmD']);
  assert.deepEqual(names(ignored), ['b.zmdx', 'c.zm', 'zmd', '.zmd', 'd.mid']);
});
