// Prelude for soak_host, run before visit-routes.js (--prelude count-fetches.js --prelude
// visit-routes.js): the page's fetches counted, unchanged otherwise. Noted as "fetches" and
// "distinct fetched addresses".
const note = (what, n) => { (window.__preludeNotes ||= {})[what] = n; };
const fetched = new Set();
let fetches = 0;
const realFetch = window.fetch;
window.fetch = function (input, init) {
  const url = String(input instanceof Request ? input.url : input);
  fetched.add(url);
  [...fetched].slice(0, 6).forEach((u) => note(`address ${u.slice(0, 100)}`, 1));
  note('fetches', ++fetches);
  note('distinct fetched addresses', fetched.size);
  return realFetch.call(this, input, init);
};
