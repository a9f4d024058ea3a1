// Downloads as ordinary links: the browser's own download handling saves
// them, and nothing leaves the computer. Each link's object URL is freed
// when the page makes new links in its place.
import { zipSync } from 'fflate';

export const ZIP_NAME = 'kelvo-midi.zip';

// A thousand songs would make a thousand files in the browser's store at
// once, which takes most of a round's time: a link gets its file when it
// is about to be used (pointed at, focused, its menu opened), and stands in
// the document as a link to its name until then.
const USE = ['pointerdown', 'focus', 'contextmenu', 'mouseover'];

export function makeLinks() {
  const urls = [];
  return {
    // An <a download> for the bytes, with `label` as its text.
    link(name, bytes, type, label) {
      const a = document.createElement('a');
      a.href = `#${encodeURIComponent(name)}`;
      a.download = name;
      a.textContent = label;
      let made = false;
      const ready = () => {
        if (made) return;
        made = true;
        for (const e of USE) a.removeEventListener(e, ready);
        const url = URL.createObjectURL(new Blob([bytes], { type }));
        urls.push(url);
        a.href = url;
      };
      for (const e of USE) a.addEventListener(e, ready);
      // Activated with none of those before (by a script or an assistive
      // tool): the file is made, then the link followed.
      a.addEventListener('click', (e) => {
        if (made) return;
        e.preventDefault();
        ready();
        // Not within its own click: a click there is not dispatched.
        setTimeout(() => a.click());
      });
      return a;
    },
    release() {
      for (const url of urls.splice(0)) URL.revokeObjectURL(url);
    },
  };
}

// entries: [{ name, bytes }] -> the zip file's bytes, in zip-worker.js off
// the page's thread. A later entry of the same name is left out, so one
// name in the zip is one song.
export function zipFiles(entries) {
  const files = {};
  for (const e of entries) {
    if (!(e.name in files)) files[e.name] = [e.bytes, { level: 6, mtime: new Date(1980, 0, 1) }];
  }
  return zipSync(files);
}
