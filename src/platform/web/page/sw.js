// Keeps every file the page loads, so the game starts with no network. The list and the
// version are written in at build time; a new build is a new cache, and the old one goes.
const kVersion = '@VERSION@';
const kFiles = [@FILES@];
const kCache = 'blockpuzzle-' + kVersion;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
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
