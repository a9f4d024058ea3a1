// Which SoundFont the page renders with: one the user gave (a .sf2, .sf3
// or .dls file among the dropped ones), for the rest of the visit, else
// the site's own, named in soundfont.json beside the page and fetched when
// it is first needed, with its progress told (the browser's cache and the
// service worker keep it). A site built without one has no soundfont.json.

export function isSoundFontName(name) {
  return /\.(sf2|sf3|dls)$/i.test(name);
}

export function createSoundFonts(baseUrl) {
  let given = null;
  let site;
  let fetched = null;
  const siteInfo = () => {
    site ??= fetch(new URL('soundfont.json', baseUrl)).then((r) => (r.ok ? r.json() : null)).catch(() => null);
    return site;
  };

  return {
    // A file the user gave: { name, bytes }.
    use(file) {
      given = { key: `given:${file.name}:${file.bytes.length}`, name: file.name, bytes: file.bytes, own: false };
    },
    // { name, licence, own (the site's) } of the one that plays, or null.
    async describe() {
      if (given) return { name: given.name, licence: null, own: false };
      const info = await siteInfo();
      return info && { name: info.name, licence: info.licence, own: true };
    },
    // { key, name, bytes }, fetching the site's on first use; onProgress
    // gets the fraction fetched. Rejects when there is none.
    async bytes(onProgress = () => {}) {
      if (given) return given;
      const info = await siteInfo();
      if (!info) throw new Error('no SoundFont');
      fetched ??= fetchWithProgress(new URL(info.file, baseUrl), onProgress).then((bytes) => ({ key: `site:${info.file}`, name: info.name, bytes }));
      fetched.catch(() => {
        fetched = null;
      });
      return fetched;
    },
  };
}

async function fetchWithProgress(url, onProgress) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url.pathname}: ${response.status}`);
  const size = Number(response.headers.get('content-length')) || 0;
  if (!response.body || !size) return new Uint8Array(await response.arrayBuffer());
  const reader = response.body.getReader();
  const out = new Uint8Array(size);
  let at = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (at + value.length > out.length) return new Uint8Array(await (await fetch(url)).arrayBuffer());
    out.set(value, at);
    at += value.length;
    onProgress(at / size);
  }
  return out.subarray(0, at);
}
