// Prelude for soak_host: visit-routes.js with the page's fetches counted, unchanged otherwise.
// Reported as "variant: fetches" and "variant: distinct fetched addresses".
const notes = {};
const note = (what, n) => { notes[what] = n; };
(async () => {  // written into the soak's report once it has begun
  for (;;) {
    await new Promise((r) => setTimeout(r, 1000));
    for (const [what, n] of Object.entries(window.__soak ? notes : {})) window.__soak.settleMs[`variant: ${what}`] = [n, n];
  }
})();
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
const ROUTES = ['/', '/home', '/surah/1', '/settings', '/surah/2', '/ptimes', '/surah/36'];
const router = window.next.router;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const path = (p) => p.replace(/\/+$/, '') || '/';
const settled = (route) => {
  const main = document.querySelector('main');
  return path(location.pathname) === path(route) && !document.querySelector('[data-page-loading]') && !!main &&
    main.innerText.trim() !== '' && (!route.startsWith('/surah/') || !!main.querySelector('[data-reader]'));
};
const bodyHtml = () => {
  const copy = document.body.cloneNode(true);
  for (const s of copy.querySelectorAll('script')) s.remove();
  return copy.innerHTML;
};
let pending = null;
window.next.router = { push: (r) => { pending = ['push', r]; }, replace: (r) => { pending = ['replace', r]; } };
window.__visits = (async () => {
  const pages = {};
  let spinner = null;
  for (const route of ROUTES) {
    router.push(route);
    const t = performance.now();
    while (!settled(route) && performance.now() - t < 30000) {
      if (!spinner && document.querySelector('main [data-page-loading]')) spinner = bodyHtml();
      await sleep(25);
    }
    if (route.startsWith('/surah/')) {
      await new Promise((r) => requestAnimationFrame(r));
      window.scrollTo(0, document.documentElement.scrollHeight);
    }
    await sleep(1500);
    pages[route] = bodyHtml();
  }
  return { pages, spinner };
})();
window.__visits.then((v) => {
  window.__snapshots = v;  // kept, as the control keeps them
  window.next.router = router;
  if (pending) router[pending[0]](pending[1]);
});
