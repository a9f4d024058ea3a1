// The site's service worker: it keeps every file of the site in a cache
// named after the build, so that the page, its workers and the converter
// load with no network after the first visit. A new build is a new cache;
// the old ones go once it takes over.
//
// The build defines SITE_FILES (the site's files, "index.html" as "./")
// and SITE_VERSION (a digest of their bytes).
/* global SITE_FILES, SITE_VERSION */
const CACHE = `kelvo-${SITE_VERSION}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(SITE_FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith('kelvo-') && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()),
  );
});

// The site's files come from the cache; a SoundFont is kept there once
// it was fetched. Anything else goes to the network as it would without a
// service worker.
self.addEventListener('fetch', (event) => {
  const { request } = event;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CACHE).then(async (cache) => {
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      const response = await fetch(request);
      if (response.ok && /\.(sf2|sf3|dls)$/i.test(url.pathname)) await cache.put(request, response.clone());
      return response;
    }),
  );
});
