// BENCH_WEB_PROBE script: frame rates that bound a scroll: idle frames, and window.scrollBy per
// frame from the first verse to the last with the page as it is and with nothing of it painted.
const now = () => performance.now();
const frame = () => new Promise((r) => requestAnimationFrame(r));
const style = document.createElement('style');
document.head.appendChild(style);
const last = document.getElementById('2:286');
async function idle(css) {
  style.textContent = css; window.scrollTo(0, 0);
  await new Promise((r) => setTimeout(r, 500));
  const t0 = await frame(); let n = 0, t = t0;
  while (t - t0 < 3000) { t = await frame(); n++; }
  return (n * 1000 / (t - t0)).toFixed(1);
}
async function scroll(css) {
  style.textContent = css;
  for (let i = 0; i < 20 && window.scrollY !== 0; i++) { window.scrollTo(0, 0); await frame(); await new Promise((r) => setTimeout(r, 200)); }
  await new Promise((r) => setTimeout(r, 300));
  const t0 = await frame(); let prev = t0, t = t0, n = 0;
  while (last.getBoundingClientRect().bottom > innerHeight + 1 && t - t0 < 60000) {
    window.scrollBy(0, Math.min(8 * (t - prev), 400) || 1); prev = t; t = await frame(); n++; }
  return (n * 1000 / (t - t0)).toFixed(1);
}
const hideAll = 'body * { visibility: hidden !important; animation: none !important; transition: none !important }';
const out = [];
out.push(`idle frames/s, page as is: ${await idle('')}`);
out.push(`idle frames/s, nothing painted: ${await idle(hideAll)}`);
out.push(`scrollBy fps, nothing painted: ${await scroll(hideAll)}`);
out.push(`scrollBy fps, as is: ${await scroll('')}`);
out.push(`scrollBy fps, nothing painted again: ${await scroll(hideAll)}`);
out.push(`scrollBy fps, as is again: ${await scroll('')}`);
style.textContent = '';
return out.join('\n');
