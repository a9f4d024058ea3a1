// Sorts the given files as --batch finds songs in a tree: songs by a name
// ending in .zmd (in any letter case), in path order; each song reads only
// the files of its own folder, as the program does when run there: its
// signature file by the song's name with .sig, and the MDD files (their
// names are inside the song, so every song of the folder may read any of
// them). Files given loose, outside any folder, form one folder. Everything
// else is ignored.

// ASCII letters only: the program's case fallback leaves other characters alone.
export function foldCase(name) {
  return name.replace(/[A-Z]/g, (c) => c.toLowerCase());
}

// As --batch takes a name: something before the extension.
export function isSongName(name) {
  return name.length > 4 && /\.zmd$/i.test(name);
}

export function isMddName(name) {
  return /\.mdd$/i.test(name);
}

// The name without its extension: a dot at the very start begins no extension.
export function stemOf(name) {
  const dot = name.lastIndexOf('.');
  return dot >= 1 ? name.slice(0, dot) : name;
}

// The song's name with its extension replaced by .MID, as the program names
// the destination when none is given.
export function destinationName(songName) {
  return stemOf(baseName(songName)) + '.MID';
}

// Where --out-dir puts the song's MIDI file, below the folder given: the
// song's folders, then destinationName.
export function destinationPath(songPath) {
  const folder = folderOf(songPath);
  return (folder ? `${folder}/` : '') + destinationName(songPath);
}

export function signatureName(songName) {
  return stemOf(baseName(songName)) + '.sig';
}

export function baseName(path) {
  const slash = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(slash + 1);
}

// '' for a loose file.
export function folderOf(path) {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

const encoder = new TextEncoder();

// Byte order of the UTF-8 names, as the program sorts paths.
export function byteOrder(a, b) {
  return bytesOrder(encoder.encode(a), encoder.encode(b));
}

function bytesOrder(x, y) {
  for (let i = 0; i < Math.min(x.length, y.length); ++i) if (x[i] !== y[i]) return x[i] - y[i];
  return x.length - y.length;
}

// Of several names that differ only in letter case the program opens the
// one that sorts first byte by byte.
function firstInOrder(files) {
  return files.reduce((best, f) => (best === null || byteOrder(f.name, best.name) < 0 ? f : best), null);
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// files: [{ path, bytes }] in the order they were given; path is relative,
// with '/' between folders, and a loose file's path is its name (`name`
// stands for it when there is no path). A later file of the same path
// replaces an earlier one, as copying both into one folder would; when
// their bytes differ, the folder's `clashes` names the file.
// Returns { songs: [{ path, name, folder, file, signature, mdd: [file],
// clashes: Set of names }], ignored: [file] }; every file gains path and
// name.
export function matchFiles(files) {
  const byPath = new Map();
  const clashes = new Map();
  for (const given of files) {
    const path = given.path ?? given.name;
    const f = { ...given, path, name: baseName(path) };
    const earlier = byPath.get(path);
    if (earlier && !sameBytes(earlier.bytes, f.bytes)) {
      const folder = folderOf(path);
      if (!clashes.has(folder)) clashes.set(folder, new Set());
      clashes.get(folder).add(f.name);
    }
    byPath.set(path, f);
  }
  const folders = new Map();
  for (const f of byPath.values()) {
    const folder = folderOf(f.path);
    if (!folders.has(folder)) folders.set(folder, []);
    folders.get(folder).push(f);
  }
  const used = new Set();
  const songs = [];
  for (const [folder, all] of folders) {
    const mdd = all.filter((f) => isMddName(f.name));
    for (const f of mdd) used.add(f);
    for (const file of all.filter((f) => isSongName(f.name))) {
      used.add(file);
      const wanted = foldCase(signatureName(file.name));
      const signature = firstInOrder(all.filter((f) => foldCase(f.name) === wanted));
      if (signature) used.add(signature);
      songs.push({ path: file.path, name: file.name, folder, file, signature, mdd, clashes: clashes.get(folder) ?? new Set() });
    }
  }
  // Each path encoded once, not at every comparison.
  const keys = new Map(songs.map((s) => [s, encoder.encode(s.path)]));
  songs.sort((a, b) => bytesOrder(keys.get(a), keys.get(b)));
  const ignored = [...byPath.values()].filter((f) => !used.has(f));
  return { songs, ignored };
}

// The other files one song's conversion may read, by their names in its
// folder: { name: file }, each file as given.
export function otherFiles(song) {
  const files = {};
  if (song.signature) files[song.signature.name] = song.signature;
  for (const f of song.mdd) files[f.name] = f;
  return files;
}

// The names of the files the song read whose copies of the same name
// differed: foundNames as the conversion found them.
export function clashesRead(song, foundNames) {
  return foundNames.filter((name) => song.clashes.has(name));
}
