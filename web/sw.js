// The offline copy of one build: every file of the site, cached under the build's id, served
// cache-first. Anything else (another host's banner, say) goes to the network untouched.
'use strict';

var BUILD = '@BUILD_ID@';
var CACHE = 'brumblet-' + BUILD;
var V = '?v=' + encodeURIComponent(BUILD);
var PAGE = './';
var FILES = [
    PAGE,
    'style.css' + V,
    'options.js' + V,
    'page.js' + V,
    'brumblet.js' + V,
    'brumblet.wasm' + V,
    'brumblet.data' + V,
    'manifest.webmanifest',
    'icon.svg',
    'icon-192.png',
    'icon-512.png',
];

self.addEventListener('install', function (event) {
    event.waitUntil(caches.open(CACHE).then(function (cache) {
        // Revalidated, not blindly taken from the HTTP cache: the page must be this build's.
        return cache.addAll(FILES.map(function (f) { return new Request(f, { cache: 'no-cache' }); }))
            .then(function () { return cache.match(PAGE); })
            .then(function (page) { return page.text(); })
            .then(function (html) {
                // A host caught between two deployments served another build's page: try again later.
                if (html.indexOf('data-build="' + BUILD + '"') < 0) {
                    return caches.delete(CACHE).then(function () { throw new Error('the page is not build ' + BUILD); });
                }
            });
    }));
});

self.addEventListener('activate', function (event) {
    event.waitUntil(caches.keys().then(function (keys) {
        return Promise.all(keys.map(function (key) {
            if (key.indexOf('brumblet-') === 0 && key !== CACHE) return caches.delete(key);
        }));
    }).then(function () { return self.clients.claim(); }));
});

// The page asks for this when the player chooses to switch to the new build.
self.addEventListener('message', function (event) {
    if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('fetch', function (event) {
    var request = event.request;
    if (request.method !== 'GET') return;
    var url = new URL(request.url);
    if (url.origin !== self.location.origin) return;
    var scope = new URL(self.registration.scope);
    var isPage = request.mode === 'navigate' &&
        (url.pathname === scope.pathname || url.pathname === scope.pathname + 'index.html');
    event.respondWith(caches.open(CACHE).then(function (cache) {
        // The page answers with any query string: its options are read in the browser.
        return cache.match(isPage ? PAGE : request).then(function (hit) { return hit || fetch(request); });
    }));
});
