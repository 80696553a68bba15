// Keeps every file the page loads, so the game starts with no network. The list and the
// version are written in at build time; a new build is a new cache.
//
// Updates: the page asks for a new worker when it loads and whenever it is shown again (the
// browser fetches this file past its HTTP cache, see index.html). A new version's worker
// fetches all of its files past the HTTP cache (so no older copy mixes in) into a cache of its
// own while the old version goes on whole; it then waits, and takes over when the page asks
// it to: at the page's next start, before the game runs. Only then do the old caches go.
const kVersion = '@VERSION@';
const kFiles = [@FILES@];
const kCache = 'blockpuzzle-' + kVersion;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) =>
    cache.addAll(kFiles.map((file) => new Request(file, { cache: 'reload' })))));
  // The page's own files come straight from this version's cache, without waking this worker
  // for each (a browser missing one there asks the network). The page itself, whose address
  // carries options, still goes through the fetch handler below.
  if (event.addRoutes) {
    const own = kFiles.filter((file) => file !== './' && file !== './index.html')
      .map((file) => ({ urlPattern: { pathname: new URL(file, self.location).pathname } }));
    try {
      event.addRoutes({ condition: { or: own }, source: { cacheName: kCache } })
        .catch(() => {});
    } catch (e) {
      // Routes are an optimisation: the fetch handler serves the same files.
    }
  }
});

// The page's start finds this worker waiting and hands over to it.
self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('blockpuzzle-') && n !== kCache)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// Cached files first (the options in the address do not make another page), the network
// for anything else. Other origins (the leaderboard server) go straight to the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET' || new URL(event.request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(event.request)));
});
