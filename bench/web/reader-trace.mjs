// Where the time of opening chapter 2 from the command cache goes, in headless Chromium against
// web/out with the page tests' fake host: a performance trace of /home -> /surah/2 (second visit,
// answers in the command cache's memory), summed by trace event, plus the page's own marks (the
// last verse with clickable words after the spinner, then laid out; the longest task from
// Chromium's long-task entries).
// Usage: [WEB_OUT=export dir] node bench/web/reader-trace.mjs [rounds] [trace.json of the last round]
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "web");
const require = createRequire(join(web, "package.json"));
const { chromium } = require("playwright-core");
const { startServer } = await import(join(web, "tests", "pages", "server.mjs"));
const { installFakeHost } = await import(join(web, "tests", "pages", "harness.mjs"));

const rounds = Number(process.argv[2] ?? 3);
const traceOut = process.argv[3];

// Chapter 2's answers as the native benchmark stores them (286 verses of 21 words).
function seedCache() {
  const words = (n, seed) => Array.from({ length: n }, (_, i) => ["بِسْمِ", "ٱللَّهِ", "ٱلرَّحْمَـٰنِ", "رَبِّ"][(i + seed) % 4]).join(" ");
  const keys = Array.from({ length: 286 }, (_, i) => `2:${i + 1}`);
  const chapter = (id) => ({ id, name_simple: `Chapter ${id}`, name_arabic: "سورة", verses_count: 7,
    revelation_place: "makkah", translated_name: { name: `Meaning ${id}` } });
  const put = (cmd, args, data) => localStorage.setItem(`vanto_cache_${cmd}::${args === undefined ? "" : JSON.stringify(args)}`,
    JSON.stringify({ data, storedAt: Date.now() }));
  put("get_verses_by_chapter", { chapterId: 2 }, keys.map((k, i) => ({ verse_key: k, arabic: words(21, i),
    translation: `Translation of verse ${i + 1}<sup foot_note="1">1</sup>` })));
  put("get_chapter", { id: 2 }, chapter(2));
  put("get_verses_tajweed", { chapterId: 2 }, keys.map((k, i) => ({ verse_key: k,
    text_uthmani_tajweed: `<tajweed class="ghunnah">نّ</tajweed> ${words(20, i)} <span class="end">${i + 1}</span>` })));
  put("get_verses_words_audio", { chapterId: 2 }, keys.flatMap((k) => Array.from({ length: 22 }, (_, w) =>
    ({ verse_key: k, word_position: w + 1, audio_url: `wbw/002_001_${String(w + 1).padStart(3, "0")}.mp3` }))));
  put("get_recitations", undefined, []);
  put("get_chapters", undefined, Array.from({ length: 114 }, (_, i) => chapter(i + 1)));
}

// One push to a route until a selector matches after the route spinner has come and gone.
async function push(page, route, selector) {
  return page.evaluate(
    ([route, selector]) =>
      new Promise((resolve, reject) => {
        const now = () => performance.now();
        const m = { t0: now(), spinOn: -1, spinOff: -1, content: -1, gap: 0 };
        // Chromium reports long tasks itself; a ping loop of messages would keep frames from coming
        const longTasks = new PerformanceObserver((list) => {
          for (const e of list.getEntries())
            if (m.spinOff >= 0 && e.startTime + e.duration > m.spinOff) m.gap = Math.max(m.gap, e.duration);
        });
        longTasks.observe({ type: "longtask" });
        const obs = new MutationObserver(() => {
          const t = now();
          const spinning = !!document.querySelector("[data-page-loading]");
          if (spinning && m.spinOn < 0) m.spinOn = t;
          if (!spinning && m.spinOn >= 0 && m.spinOff < 0) m.spinOff = t;
          if (m.spinOff >= 0 && document.querySelector(selector)) {
            m.content = t;
            obs.disconnect();
            // the task that added the last block, and the layout after it, count too
            requestAnimationFrame(() =>
              setTimeout(() => {
                document.getElementById(selector.match(/id="([^"]+)"/)?.[1] ?? "")?.getBoundingClientRect();
                m.laidOut = now();
                setTimeout(() => {
                  longTasks.disconnect();
                  resolve(m);
                }, 0);
              }, 0),
            );
          }
        });
        obs.observe(document, { childList: true, subtree: true });
        setTimeout(() => reject(new Error(`${route} never shown`)), 60000);
        window.next.router.push(route);
      }),
    [route, selector],
  );
}

const server = await startServer(process.env.WEB_OUT ?? join(web, "out"));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run"],
});
const figures = [];
try {
  for (let r = 0; r < rounds; r++) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.route("**/*", (route) =>
      new URL(route.request().url()).hostname === "127.0.0.1" ? route.continue() : route.abort(),
    );
    await context.addInitScript(seedCache);
    await context.addInitScript(installFakeHost, { fixtures: {} });
    const page = await context.newPage();
    await page.goto(server.origin + "/");
    await page.waitForFunction(() => window.next?.router && !document.querySelector("[data-page-loading]"));
    await page.waitForTimeout(1000);
    await push(page, "/home", "main [data-chapter-grid]");
    await push(page, "/surah/2", 'main [id="2:286"] [data-word-position]');
    await page.waitForTimeout(500);
    await push(page, "/home", "main [data-chapter-grid]");
    await page.waitForTimeout(1000);
    const last = r === rounds - 1 && (traceOut || process.env.PROFILE);
    const cdp = last && process.env.PROFILE ? await context.newCDPSession(page) : null;
    if (cdp) {
      await cdp.send("Profiler.enable");
      await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
      await cdp.send("Profiler.start");
    }
    if (last && !cdp) await browser.startTracing(page, { categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "disabled-by-default-devtools.timeline.stack"] });
    const m = await push(page, "/surah/2", 'main [id="2:286"] [data-word-position]');
    await page.waitForTimeout(1500);
    if (cdp) {
      // self time by function, the 25 largest
      const { profile } = await cdp.send("Profiler.stop");
      const self = new Map();
      const dt = new Map();
      for (let i = 0; i < profile.samples.length; i++) dt.set(profile.samples[i], (dt.get(profile.samples[i]) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
      for (const node of profile.nodes) {
        const f = node.callFrame;
        const k = `${f.functionName || "(anon)"} ${f.url.split("/").pop()}:${f.lineNumber}:${f.columnNumber}`;
        self.set(k, (self.get(k) ?? 0) + (dt.get(node.id) ?? 0));
      }
      console.error("CPU profile, self ms by function:");
      for (const [k, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.error(`  ${v.toFixed(1)} ${k}`);
    }
    if (last && !cdp) {
      const buf = await browser.stopTracing();
      writeFileSync(traceOut, buf);
      const { traceEvents } = JSON.parse(buf.toString());
      const sums = new Map();
      for (const e of traceEvents) {
        if (e.ph !== "X" || !e.dur) continue;
        if (!["Layout", "UpdateLayoutTree", "ParseHTML", "FunctionCall", "EvaluateScript", "Paint", "RunMicrotasks",
          "TimerFire", "FireAnimationFrame", "ResizeObserver", "MinorGC", "MajorGC", "v8.run", "HitTest",
          "PrePaint", "Layerize", "UpdateLayer"].includes(e.name)) continue;
        sums.set(e.name, (sums.get(e.name) ?? 0) + e.dur / 1000);
      }
      console.error("trace, ms by event (nested events counted in their parents too):");
      for (const [k, v] of [...sums].sort((a, b) => b[1] - a[1])) console.error(`  ${k} ${v.toFixed(1)}`);
    }
    figures.push(m);
    console.log(`round ${r + 1}: spinner ${(m.spinOff - m.spinOn).toFixed(0)} ms, last verse clickable ${(m.content - m.spinOff).toFixed(1)} ms after it, laid out ${(m.laidOut - m.spinOff).toFixed(1)} ms after it, longest task ${m.gap.toFixed(1)} ms`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
