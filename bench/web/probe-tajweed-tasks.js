// BENCH_WEB_PROBE: the tajweed switch at the top of the settled chapter 2; every message task by port, every
// ping gap over 12 ms, every box read over 2 ms and every frame, in ms from the click
const now = () => performance.now();
window.next.router.push('/surah/2');
while (!document.getElementById('2:286')?.querySelector('[data-word-position]')) await new Promise((r) => setTimeout(r, 20));
await new Promise((r) => setTimeout(r, 4000));
window.scrollTo(0, 0);
await new Promise((r) => setTimeout(r, 500));
const tasks = [];
const desc = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
let portNo = 0;
Object.defineProperty(MessagePort.prototype, 'onmessage', { configurable: true, get() { return desc.get.call(this); },
  set(fn) { const id = this.__id ?? (this.__id = portNo++); desc.set.call(this, fn && ((e) => { const s = now(); try { return fn(e); } finally { tasks.push([s, now(), id]); } })); } });
const boxes = [];
const gbcr = Element.prototype.getBoundingClientRect;
Element.prototype.getBoundingClientRect = function () { const t = now(); const r = gbcr.call(this); const d = now() - t; if (d > 2) boxes.push([t, d]); return r; };
const ins = [];
const orig = Element.prototype.insertAdjacentHTML;
Element.prototype.insertAdjacentHTML = function (w, h) { const t = now(); orig.call(this, w, h); ins.push(t); };
const pings = []; let live = true;
const ch = new MessageChannel();
ch.port1.onmessage = () => { pings.push(now()); if (live) ch.port2.postMessage(0); };
const frames = []; const fl = () => { if (!live) return; frames.push(now()); requestAnimationFrame(fl); };
const sw = document.querySelector('main button[role="switch"]');
const t0 = now(); ch.port2.postMessage(0); requestAnimationFrame(fl);
sw.click();
const tClick = now();
while (!document.getElementById('2:286')?.querySelector('[data-word-position] tajweed')) await new Promise((r) => setTimeout(r, 5));
const tLast = now();
await new Promise((r) => setTimeout(r, 800));
live = false; Element.prototype.insertAdjacentHTML = orig; Element.prototype.getBoundingClientRect = gbcr;
const r1 = (x) => Math.round(x - t0);
const ev = [];
for (let i = 1; i < pings.length; i++) if (pings[i] - pings[i - 1] > 12) ev.push([pings[i - 1], `P${r1(pings[i - 1])}+${Math.round(pings[i] - pings[i - 1])}`]);
for (const b of boxes) ev.push([b[0], `B${r1(b[0])}+${Math.round(b[1])}`]);
for (const f of frames) ev.push([f, `F${r1(f)}`]);
for (const k of tasks) if (k[1] - k[0] > 3) ev.push([k[0], `T${k[2]}:${r1(k[0])}-${r1(k[1])}`]);
ev.sort((a, b) => a[0] - b[0]);
return JSON.stringify({ click: r1(tClick), last: r1(tLast), inserts: ins.length, ev: ev.filter((e) => e[0] < tLast + 50).map((e) => e[1]).join(' ') });
