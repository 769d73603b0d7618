// Prelude for soak_host, run before visit-routes.js (--prelude no-prefetch.js --prelude
// visit-routes.js): the router's prefetch a no-op. Noted as "prefetch calls".
const note = (what, n) => { (window.__preludeNotes ||= {})[what] = n; };
let prefetches = 0;
window.next.router.prefetch = () => { note('prefetch calls', ++prefetches); return Promise.resolve(); };
