// Prelude for soak_host: visit-routes.js with all of no-css-motion.js, no-web-animations.js and
// slow-intervals.js at once (run with --nav-how replace, so the history keeps one entry).
const noMotion = document.createElement('style');
noMotion.textContent = '*, *::before, *::after { animation: none !important; transition: none !important; }';
document.head.append(noMotion);
const notes = {};
const note = (what, n) => { notes[what] = n; };
(async () => {  // written into the soak's report once it has begun
  for (;;) {
    await new Promise((r) => setTimeout(r, 1000));
    for (const [what, n] of Object.entries(window.__soak ? notes : {})) window.__soak.settleMs[`variant: ${what}`] = [n, n];
  }
})();
let animateCalls = 0;
const last = (v) => (Array.isArray(v) ? v[v.length - 1] : v);
Element.prototype.animate = function (keyframes) {
  const end = Array.isArray(keyframes) ? keyframes[keyframes.length - 1] || {} : keyframes || {};
  for (const [name, value] of Object.entries(end)) {
    const v = last(value);
    if (name === 'offset' || name === 'easing' || name === 'composite' || v == null) continue;
    if (name.startsWith('--')) this.style.setProperty(name, String(v));
    else this.style[name] = v;
  }
  const done = new Animation(new KeyframeEffect(null, null, 0), document.timeline);
  done.finish();
  note('animate calls', ++animateCalls);
  return done;
};
let intervals = 0;
const realSetInterval = window.setInterval;
window.setInterval = function (fn, ms, ...args) {
  note('intervals', ++intervals);
  return realSetInterval.call(window, fn, Math.max(Number(ms) || 0, 10000), ...args);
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
