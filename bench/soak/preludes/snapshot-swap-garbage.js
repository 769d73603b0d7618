// Prelude for soak_host: the control with short-lived script garbage (some 10 MB of small objects
// made and dropped at each swap), so that the collector runs about as often as under the real
// pages. Otherwise as snapshot-swap.js: the same first visits as visit-routes.js (every route
// once through the router, its settled body kept as HTML without scripts), then React's body is
// taken out of the document (a fresh body stands in its place; the head and its style sheets
// stay), and the router is replaced: a navigation sets the address (the history's own
// pushState, not the router's) and puts the route spinner's body in by innerHTML, then 600 ms
// later the route's settled body, so the soak's settle check and cadence hold while none of the
// page's scripts renders anything. Reported through the soak's per-route settle times:
// "control: records in the detached tree" (mutation records in React's old body since the swap
// began, which stay 0 while React is idle) and "control: setup ms".
const ROUTES = ['/', '/home', '/surah/1', '/settings', '/surah/2', '/ptimes', '/surah/36'];
const SPINNER_MS = 600;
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
const t0 = performance.now();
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
  window.__snapshots = v;
  const old = document.body;
  let records = 0;
  new MutationObserver((rs) => { records += rs.length; })
    .observe(old, { subtree: true, childList: true, attributes: true, characterData: true });
  const fresh = document.createElement('body');
  for (const a of old.attributes) fresh.setAttribute(a.name, a.value);
  fresh.innerHTML = v.pages[path(location.pathname)] || v.pages['/'];
  document.documentElement.replaceChild(fresh, old);
  // The soak counts the elements removed under main; its observer watches the old main now.
  const freed = new FinalizationRegistry(() => { if (window.__soak) window.__soak.pagesFreed++; });
  const report = () => {
    const st = window.__soak;
    if (!st) return;
    st.settleMs['control: records in the detached tree'] = [records, records];
    st.settleMs['control: setup ms'] = [Math.round(setupMs), Math.round(setupMs)];
  };
  const setupMs = performance.now() - t0;
  const swap = (html) => {
    const main = fresh.querySelector('main');
    if (main && window.__soak) for (const el of main.children) { window.__soak.pagesLeft++; freed.register(el, 0); }
    fresh.innerHTML = html;
    let junk = [];
    for (let i = 0; i < 200000; i++) junk.push({ i, s: 'x' + i });
    junk = null;
    report();
  };
  let token = 0;
  const go = (how) => (route) => {
    const mine = ++token;
    History.prototype[how === 'replace' ? 'replaceState' : 'pushState'].call(history, null, '', route);
    window.scrollTo(0, 0);
    swap(v.spinner || '');
    setTimeout(() => { if (mine === token) swap(v.pages[path(route)] || ''); }, SPINNER_MS);
  };
  window.next.router = { push: go('push'), replace: go('replace') };
  if (pending) window.next.router[pending[0]](pending[1]);
});
