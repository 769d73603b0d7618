// BENCH_WEB_PROBE script: the verse list built again in slices (8 and 20 blocks by default), each slice timed
// apart: script (the insert), style (a computed-style read), layout (a box read), then the rest
// of the next frame (paint and composite). window.__probeVariants / __probeSizes (JSON, in a line put before the file) set CSS or
// HTML variants and slice sizes.
const list = document.getElementById('2:1').parentElement;
const blocks = [...list.children].map((b) => b.outerHTML);
const now = () => performance.now();
const afterFrame = () => new Promise((r) => requestAnimationFrame((ft) => {
  const t = now(); const c = new MessageChannel(); c.port1.onmessage = () => r([t, now()]); c.port2.postMessage(0); }));
const style = document.createElement('style');
document.head.appendChild(style);
const variants = JSON.parse(window.__probeVariants || 'null') || [
  { name: 'as is', css: '', map: null },
];
const out = [];
const med = (a) => { const s = [...a].sort((x, y) => x - y); return s.length ? s[(s.length - 1) >> 1] : 0; };
const sum = (a) => a.reduce((x, y) => x + y, 0);
async function trial(v, size) {
  style.textContent = v.css || '';
  list.textContent = '';
  await afterFrame(); await afterFrame();
  const idle0 = [];
  for (let k = 0; k < 3; k++) { const [a, b] = await afterFrame(); idle0.push(b - a); }
  const html = v.map ? blocks.map((b) => b.replace(new RegExp(v.map[0], 'g'), v.map[1])) : blocks;
  const rows = [];
  for (let i = 0; i < html.length; i += size) {
    const h = html.slice(i, i + size).join('');
    const t0 = now();
    list.insertAdjacentHTML('beforeend', h);
    const t1 = now();
    getComputedStyle(list.lastElementChild).color;
    const t2 = now();
    list.lastElementChild.offsetHeight;
    const t3 = now();
    const [fa, fb] = await afterFrame();
    rows.push([t1 - t0, t2 - t1, t3 - t2, fa - t3, fb - fa]);
  }
  const idle = [];
  for (let k = 0; k < 5; k++) { const [a, b] = await afterFrame(); idle.push(b - a); }
  const col = (j) => rows.map((r) => r[j]);
  const f = (x) => x.toFixed(1);
  return `${v.name} size ${size}: slices ${rows.length}; script sum ${f(sum(col(0)))} max ${f(Math.max(...col(0)))}; ` +
    `style sum ${f(sum(col(1)))} max ${f(Math.max(...col(1)))}; layout sum ${f(sum(col(2)))} max ${f(Math.max(...col(2)))}; ` +
    `wait-to-rAF med ${f(med(col(3)))}; rAF->task (paint) sum ${f(sum(col(4)))} med ${f(med(col(4)))} max ${f(Math.max(...col(4)))}; ` +
    `idle frame empty ${f(med(idle0))} full ${f(med(idle))}`;
}
const sizes = JSON.parse(window.__probeSizes || '[8, 20]');
for (const v of variants) for (const s of sizes) out.push(await trial(v, s));
// leave the list as it was
style.textContent = '';
list.textContent = '';
list.insertAdjacentHTML('beforeend', blocks.join(''));
return out.join('\n');
