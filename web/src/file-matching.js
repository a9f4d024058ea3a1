// Sorts the dropped files as the program would find them in one folder:
// songs by their .zmd name, each song's signature file by the song's name
// with .sig, and the MDD files (their names are inside the song, so every
// song may read any of them). Everything else is ignored.

// ASCII letters only: the program's case fallback leaves other characters alone.
export function foldCase(name) {
  return name.replace(/[A-Z]/g, (c) => c.toLowerCase());
}

export function isSongName(name) {
  return /\.zmd$/i.test(name);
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

export function signatureName(songName) {
  return stemOf(baseName(songName)) + '.sig';
}

function baseName(name) {
  const slash = Math.max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
  return name.slice(slash + 1);
}

// Of several names that differ only in letter case the program opens the
// one that sorts first byte by byte.
function firstInOrder(files) {
  return files.reduce((best, f) => (best === null || f.name < best.name ? f : best), null);
}

// files: [{ name, ... }] in the order they were dropped; a later file of the
// same name replaces an earlier one, as copying both into one folder would.
// Returns { songs: [{ file, signature, mdd: [file] }], ignored: [file] }.
export function matchFiles(files) {
  const byName = new Map();
  for (const f of files) {
    byName.delete(f.name);
    byName.set(f.name, f);
  }
  const all = [...byName.values()];
  const mdd = all.filter((f) => isMddName(f.name));
  const used = new Set(mdd);
  const songs = all
    .filter((f) => isSongName(f.name))
    .map((file) => {
      used.add(file);
      const wanted = foldCase(signatureName(file.name));
      const signature = firstInOrder(all.filter((f) => foldCase(f.name) === wanted));
      if (signature) used.add(signature);
      return { file, signature, mdd };
    });
  const ignored = all.filter((f) => !used.has(f));
  return { songs, ignored };
}

// The other files one song's conversion may read, by their dropped names.
export function otherFiles(song) {
  const files = {};
  if (song.signature) files[song.signature.name] = song.signature.bytes;
  for (const f of song.mdd) files[f.name] = f.bytes;
  return files;
}
