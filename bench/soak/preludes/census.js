// Prelude for soak_host, run before another (--prelude census.js --prelude visit-routes.js): what
// the page keeps as it navigates. Every element removed from the body is followed by a weak
// reference until the collector frees it; window.__preludeReport() gives those still alive, by
// element and by the route and navigation they left on (`kept`), then the same after forced full
// collections (`keptAfterFullCollections`), and a few counts sampled as the soak goes: elements in
// the document, style sheets and their rules, running animations, performance entries, listeners
// added to window and document and not removed, live observers, pending timers.
const alive = new Map();  // id -> {ref, what, route, nav, size}
let nextId = 0;
const gone = new FinalizationRegistry((id) => alive.delete(id));
const navs = () => (window.__soak ? window.__soak.navs : 0);
const describe = (n) => {
  const cls = typeof n.className === 'string' ? n.className.split(/\s+/).filter(Boolean).slice(0, 3) : [];
  const data = [...n.attributes].map((a) => a.name).filter((a) => a.startsWith('data-') || a === 'role' || a === 'id');
  return `${n.localName}${cls.map((c) => `.${c}`).join('')}${data.length ? `[${data.join(',')}]` : ''}`;
};
new MutationObserver((records) => {
  for (const r of records)
    for (const n of r.removedNodes) {
      if (n.nodeType !== 1) continue;
      const id = nextId++;
      alive.set(id, { ref: new WeakRef(n), what: describe(n), route: location.pathname, nav: navs(),
        size: n.getElementsByTagName('*').length + 1 });
      gone.register(n, id);
    }
}).observe(document.body, { childList: true, subtree: true });

const listeners = new Map();  // "window click" -> net count
const targetName = (t) => (t === window ? 'window' : t === document ? 'document' : null);
const realAdd = EventTarget.prototype.addEventListener;
const realRemove = EventTarget.prototype.removeEventListener;
EventTarget.prototype.addEventListener = function (type, fn, opts) {
  const name = targetName(this);
  if (name && fn) listeners.set(`${name} ${type}`, (listeners.get(`${name} ${type}`) || 0) + 1);
  return realAdd.call(this, type, fn, opts);
};
EventTarget.prototype.removeEventListener = function (type, fn, opts) {
  const name = targetName(this);
  if (name && fn) listeners.set(`${name} ${type}`, (listeners.get(`${name} ${type}`) || 0) - 1);
  return realRemove.call(this, type, fn, opts);
};

const observers = { made: 0, freed: 0 };
const observerGone = new FinalizationRegistry(() => observers.freed++);
for (const name of ['IntersectionObserver', 'ResizeObserver', 'MutationObserver']) {
  const Real = window[name];
  window[name] = class extends Real {
    constructor(...args) {
      super(...args);
      observers.made++;
      observers[name] = (observers[name] || 0) + 1;
      observerGone.register(this, 0);
    }
  };
}

const timers = new Set();
const realSetTimeout = window.setTimeout;
const realClearTimeout = window.clearTimeout;
window.setTimeout = function (fn, ms, ...args) {
  const id = realSetTimeout.call(window, (...a) => {
    timers.delete(id);
    if (typeof fn === 'function') fn(...a);
  }, ms, ...args);
  timers.add(id);
  return id;
};
window.clearTimeout = function (id) {
  timers.delete(id);
  return realClearTimeout.call(window, id);
};

const counts = () => {
  let rules = 0;
  for (const s of document.styleSheets) {
    try { rules += s.cssRules.length; } catch { /* a sheet of another origin */ }
  }
  let liveListeners = 0;
  for (const v of listeners.values()) liveListeners += v;
  return {
    nav: navs(), elements: document.getElementsByTagName('*').length, head: document.head.children.length,
    sheets: document.styleSheets.length, rules, animations: document.getAnimations().length,
    entries: performance.getEntries().length, listeners: liveListeners,
    observers: observers.made - observers.freed, timers: timers.size, removedAlive: alive.size,
  };
};
const samples = [];
(async () => {
  let next = 0;
  for (;;) {
    await new Promise((r) => realSetTimeout.call(window, r, 1000));
    if (navs() >= next) {
      samples.push(counts());
      next = navs() + 20;
    }
  }
})();

const stillAlive = () => {
  const groups = new Map();
  let reconnected = 0;
  for (const rec of alive.values()) {
    const n = rec.ref.deref();
    if (!n) continue;
    if (n.isConnected) { reconnected++; continue; }
    const key = `${rec.route} ${rec.what}`;
    const g = groups.get(key) || { count: 0, elements: 0, firstNav: rec.nav, lastNav: rec.nav };
    g.count++;
    g.elements += rec.size;
    g.firstNav = Math.min(g.firstNav, rec.nav);
    g.lastNav = Math.max(g.lastNav, rec.nav);
    groups.set(key, g);
  }
  const kept = [...groups.entries()].sort((a, b) => b[1].elements - a[1].elements).slice(0, 40)
    .map(([k, g]) => `${g.count}x ${k}: ${g.elements} elements, left on navigations ${g.firstNav}-${g.lastNav}`);
  return { kept, reconnected };
};

window.__preludeReport = async () => {
  const before = stillAlive();
  // how React holds the page roots still alive: their fiber, and whether its parents reach a root
  const fibers = [];
  for (const rec of alive.values()) {
    const n = rec.ref.deref();
    if (!n || n.isConnected || !rec.what.startsWith('div.relative.flex') || fibers.length >= 6) continue;
    const fk = Object.keys(n).find((k) => k.startsWith('__reactFiber$'));
    const f = fk && n[fk];
    if (!f) { fibers.push(`${rec.route}@${rec.nav}: no fiber`); continue; }
    let depth = 0, up = f, top = null;
    while (up && depth < 500) { top = up; up = up.return; depth++; }
    const root = top && top.tag === 3 ? top.stateNode : null;
    fibers.push(`${rec.route}@${rec.nav}: stateNode ${f.stateNode === n}, return ${!!f.return}, alternate ${!!f.alternate}, ` +
      `depth ${depth}, top tag ${top && top.tag}, top is the live root ${!!root && root.current === top}, ` +
      `sibling ${!!f.sibling}, child ${!!f.child}, keys ${Object.keys(n).filter((k) => !k.startsWith('__reactFiber')).join('|')}`);
  }
  const net = [...listeners.entries()].filter(([, v]) => v > 2).map(([k, v]) => `${k} ${v}`);
  const samplesNow = [...samples, counts()];
  // a task of its own: the elements just looked at stay alive until the end of this one
  await new Promise((r) => realSetTimeout.call(window, r, 0));
  // then full collections: garbage that lives long enough to reach the old generation, so that
  // what is left alive is held, not merely not yet collected
  const t = performance.now();
  let keep = [];
  for (let r = 0; r < 8; r++) {
    const a = [];
    for (let i = 0; i < 1500000; i++) a.push({ i });
    keep.push(a);
    if (keep.length > 2) keep.shift();
  }
  keep = null;
  const collectMs = Math.round(performance.now() - t);
  return { samples: samplesNow, kept: before.kept, reconnected: before.reconnected, fibers, listenersAbove2: net,
    observersMade: { ...observers }, collectMs, keptAfterFullCollections: stillAlive().kept };
};
