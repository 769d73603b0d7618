// BENCH_WEB_PROBE script: the tasks of opening chapter 2 and of its tajweed switch, as a
// timeline. Each open goes to /home and back to /surah/2 through the router; a ping loop on the
// page thread records every gap over 25 ms (its start after the spinner went, and its length),
// and a mutation observer the first sight of the reader's parts. Marks a build leaves in
// window.__marks ([label, time]) are printed with them, and each frame over 25 ms (from its
// animation-frame callbacks to a message posted there; tasks queued before that message count in
// it). window.__probeOpens sets the opens, window.__probeVariants ([{name, css}]) extra CSS for
// them. Then the tajweed switch, on and off, with the same record from the click.
const now = () => performance.now();
const OPENS = Number(window.__probeOpens || 3);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (f, ms, what) => {
  const end = now() + ms;
  while (!f()) {
    if (now() > end) throw new Error(what);
    await sleep(5);
  }
};
const f = (x) => Math.round(x);
function recorder() {
  const gaps = [];
  const frames = [];
  let last = now();
  let live = true;
  const ping = new MessageChannel();
  ping.port1.onmessage = () => {
    const t = now();
    if (t - last > 25) gaps.push([last, t - last]);
    last = t;
    if (live) ping.port2.postMessage(0);
  };
  ping.port2.postMessage(0);
  // each frame: from its animation-frame callbacks to a message posted in them (style, layout, paint)
  const frame = () => {
    const t = now();
    const c = new MessageChannel();
    c.port1.onmessage = () => {
      if (now() - t > 25) frames.push([t, now() - t]);
    };
    c.port2.postMessage(0);
    if (live) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return {
    gaps,
    frames,
    stop: () => {
      live = false;
    },
  };
}
// "start+length" of each span that starts at `from` or later, in ms after `base`
const spans = (label, list, base, from) =>
  `  ${label} ` +
  list
    .filter(([s]) => s >= from)
    .map(([s, d]) => `${f(s - base)}+${f(d)}`)
    .join(" ");
const out = [];
// window.__probeVariants (JSON, in a line put before the file): [{name, css}], each opened OPENS
// times with its style sheet in the document.
const variants = JSON.parse(window.__probeVariants || "null") || [{ name: "as is", css: "" }];
const sheet = document.createElement("style");
document.head.appendChild(sheet);
for (const v of variants)
  for (let k = 0; k < OPENS; k++) {
    sheet.textContent = v.css;
    window.next.router.push("/home");
    await until(() => document.querySelector("main [data-chapter-grid]"), 60000, "no grid");
    await sleep(800);
    const seen = {};
    let spinOff = -1,
      spun = false;
    const obs = new MutationObserver(() => {
      const t = now();
      if (document.querySelector("main [data-reader-loading]")) spun = true;
      else if (spun && spinOff < 0) spinOff = t;
      for (const s of ["[data-reader]", "[data-verse]", '[id="2:8"]', '[id="2:40"]', '[id="2:286"]'])
        if (!(s in seen) && document.querySelector("main " + s)) seen[s] = t;
    });
    obs.observe(document, { childList: true, subtree: true });
    window.__marks = [];
    const r = recorder();
    const t0 = now();
    window.next.router.push("/surah/2");
    await until(() => document.querySelector('main [id="2:286"] [data-word-position]'), 60000, "no last verse");
    await sleep(500);
    r.stop();
    obs.disconnect();
    const base = spinOff >= 0 ? spinOff : t0;
    const m = Object.fromEntries((window.__marks || []).filter(([l]) => l !== "render"));
    const longest = Math.max(
      0,
      ...r.gaps.filter(([s]) => s >= base - 200 && s < (seen['[id="2:40"]'] ?? Infinity)).map(([, d]) => d),
    );
    out.push(
      `${v.name} ${k + 1}: verses -> passive ${f(m.passive - m.verses)} ms, first frame ${f(m["f1-end"] - m["f1-raf"])} ms, ` +
        `longest gap before 2:40 ${f(longest)} ms`,
    );
    out.push(`open ${k + 1}: spinner gone at ${f(spinOff - t0)} ms after the push; from there:`);
    out.push(
      "  seen " +
        Object.entries(seen)
          .map(([s, t]) => `${s} ${f(t - base)}`)
          .join(", "),
    );
    out.push("  marks " + (window.__marks || []).map(([l, t]) => `${l} ${f(t - base)}`).join(", "));
    out.push(spans("frames", r.frames, base, base - 200), spans("gaps", r.gaps, base, base - 200));
  }
sheet.textContent = "";
// the tajweed switch, from the top
window.scrollTo(0, 0);
await sleep(1500);
for (const want of ["true", "false"]) {
  const sw = document.querySelector('main button[role="switch"]');
  window.__marks = [];
  const r = recorder();
  const t0 = now();
  sw.click();
  await until(() => sw.getAttribute("aria-checked") === want, 10000, "switch");
  const done = () =>
    want === "true"
      ? document.querySelector('main [id="2:286"] [data-word-position] tajweed')
      : !document.querySelector('main [id="2:286"] tajweed');
  await until(done, 60000, "no rebuild");
  await sleep(500);
  r.stop();
  out.push(`tajweed ${want}: marks ` + (window.__marks || []).map(([l, t]) => `${l} ${f(t - t0)}`).join(", "));
  out.push(spans("frames", r.frames, t0, t0 - 5), spans("gaps", r.gaps, t0, t0 - 5));
  await sleep(1500);
}
return out.join("\n");
