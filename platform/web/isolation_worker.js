// The page's service worker, for servers that do not send the two headers that isolate the
// page from other origins (any plain static host): it fetches the page's own files as the
// browser asked and hands them back with those headers added. It answers for the page's own
// origin only and keeps nothing.
self.addEventListener('install', function() {
  self.skipWaiting();
});

self.addEventListener('activate', function(event) {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', function(event) {
  var request = event.request;
  if (new URL(request.url).origin !== self.location.origin) return;
  if (request.cache === 'only-if-cached' && request.mode !== 'same-origin') return;
  event.respondWith(fetch(request).then(function(response) {
    if (response.type === 'opaque' || response.type === 'opaqueredirect') return response;
    var headers = new Headers(response.headers);
    headers.set('Cross-Origin-Opener-Policy', 'same-origin');
    headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
    return new Response(response.body, {
      status: response.status, statusText: response.statusText, headers: headers,
    });
  }));
});
