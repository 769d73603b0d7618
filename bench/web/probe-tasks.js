// BENCH_WEB_PROBE: one /home -> /surah/2 push; every message task by port (its start and end), every
// gap of a ping loop over 12 ms, every verse insert (start: blocks, insert ms + style ms) and every
// frame, in ms from the push.
const now = () => performance.now();
const slices = [];
const orig = Element.prototype.insertAdjacentHTML;
Element.prototype.insertAdjacentHTML = function (where, html) {
  const t = now();
  orig.call(this, where, html);
  const n = (html.match(/data-verse="/g) || []).length;
  if (n) slices.push([t, n, now(), 0]);
};
const gcs = window.getComputedStyle;
window.getComputedStyle = function (el, p) {
  const r = gcs.call(window, el, p); void r.color;
  const s = slices[slices.length - 1]; if (s && !s[3]) s[3] = now();
  return r;
};
const tasks = [];
const desc = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
let portNo = 0;
Object.defineProperty(MessagePort.prototype, 'onmessage', { configurable: true, get() { return desc.get.call(this); },
  set(fn) { const id = this.__id ?? (this.__id = portNo++); desc.set.call(this, fn && ((e) => { const s = now(); try { return fn(e); } finally { tasks.push([s, now(), id]); } })); } });
const pings = []; let live = true;
const ch = new MessageChannel();
ch.port1.onmessage = () => { pings.push(now()); if (live) ch.port2.postMessage(0); };
const frames = []; const fl = () => { if (!live) return; frames.push(now()); requestAnimationFrame(fl); };
window.next.router.push('/home');
await new Promise((r) => setTimeout(r, 3000));
const t0 = now(); ch.port2.postMessage(0); requestAnimationFrame(fl);
window.next.router.push('/surah/2');
while (!document.getElementById('2:286')?.querySelector('[data-word-position]')) await new Promise((r) => setTimeout(r, 5));
const tLast = now();
await new Promise((r) => setTimeout(r, 1500));
live = false; Element.prototype.insertAdjacentHTML = orig; window.getComputedStyle = gcs;
const r1 = (x) => Math.round(x - t0);
const ev = [];
for (let i = 1; i < pings.length; i++) if (pings[i] - pings[i - 1] > 12) ev.push([pings[i - 1], `P${r1(pings[i - 1])}+${Math.round(pings[i] - pings[i - 1])}`]);
for (const s of slices) if (s[0] > t0) ev.push([s[0], `S${r1(s[0])}:${s[1]}:${Math.round(s[2] - s[0])}+${Math.round(s[3] - s[2])}`]);
for (const f of frames) ev.push([f, `F${r1(f)}`]);
for (const k of tasks) if (k[1] - k[0] > 3) ev.push([k[0], `T${k[2]}:${r1(k[0])}-${r1(k[1])}`]);
ev.sort((a, b) => a[0] - b[0]);
return JSON.stringify({ last: r1(tLast), ev: ev.filter((e) => e[0] - t0 > 500 && e[0] < tLast + 100).map((e) => e[1]).join(' ') });
