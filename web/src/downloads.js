// Downloads as ordinary links: the browser's own download handling saves
// them, and nothing leaves the computer. Each link's object URL is freed
// when the page makes new links in its place.
import { zip } from 'fflate';

export const ZIP_NAME = 'kelvo-midi.zip';

export function makeLinks() {
  const urls = [];
  return {
    // An <a download> for the bytes, with `label` as its text.
    link(name, bytes, type, label) {
      const url = URL.createObjectURL(new Blob([bytes], { type }));
      urls.push(url);
      const a = document.createElement('a');
      a.href = url;
      a.download = name;
      a.textContent = label;
      return a;
    },
    release() {
      for (const url of urls.splice(0)) URL.revokeObjectURL(url);
    },
  };
}

// entries: [{ name, bytes }] -> a promise of the zip file's bytes, made
// off the main thread. A later entry of the same name is left out, so one
// name in the zip is one song.
export function zipBytes(entries) {
  const files = {};
  for (const e of entries) {
    if (!(e.name in files)) files[e.name] = [e.bytes, { level: 6, mtime: new Date(1980, 0, 1) }];
  }
  return new Promise((resolve, reject) => zip(files, {}, (err, data) => (err ? reject(err) : resolve(data))));
}
