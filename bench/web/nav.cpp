// Client navigation times of the front end in WebKitGTK, served from the embedded asset table
// through the application scheme with the application's own lookup, and the table's size.
// Usage: bench_web_nav <rounds>
//   BENCH_WEB_NAV_MARKS=1 also writes each navigation's raw marks to stderr.
//   BENCH_WEB_PROBE=<file> runs the file's script in the settled reader instead of the rounds.
// Prints "name value" lines: the table's figures once, then per round and route the figures of
// one client navigation, in ms from its start (the page's clock, performance.now()).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "bench_support.hpp"
#include "core/glib_owned.hpp"
#include "manifest/assets.hpp"

namespace {

namespace manifest = vt::manifest;

// A bridge stub so the title bar behaves as in the app (every command is refused), and the
// marks of one navigation: set up by the driver in __nav, filled in by the observers below.
constexpr const char* kPageScript = R"JS(
(() => {
  // The static floor (a serialised reader document, no script of its own): only its marks, on
  // the wall clock (ms since the epoch) so the driver can time it from its request. Each mark
  // is the end of the first frame after the element is in the document, and a read of its box.
  if (location.pathname.startsWith("/bench-floor/")) {
    const f = { first: -1, laid: -1 };
    window.__floor = f;
    const epoch = () => performance.timeOrigin + performance.now();
    const after = (cb) => requestAnimationFrame(() => {
      const c = new MessageChannel(); c.port1.onmessage = cb; c.port2.postMessage(0); });
    const words = (id) => document.getElementById(id)?.querySelector("[data-word-position]");
    let first = false;
    const obs = new MutationObserver(() => {
      if (!first && words("2:1")) { first = true; after(() => { f.first = epoch(); }); }
      const w = words("2:286");
      if (w) { obs.disconnect(); after(() => { w.getBoundingClientRect(); f.laid = epoch(); }); }
    });
    obs.observe(document, { childList: true, subtree: true });
    return;
  }
  const reject = (cmd) => Promise.reject(`Command ${cmd} not found`);
  const ok = () => Promise.resolve(null);
  // Pages mode (window.__answers set by the script before this one): the grid's commands
  // answer from it, a download never ends, and __emit delivers an event as the host does.
  const answers = window.__answers;
  const listeners = new Set();
  Object.defineProperty(window, "__emit", { value: (event, payload) => {
    for (const l of listeners) if (l.event === event) l.cb(payload);
  } });
  Object.defineProperty(window, "__vantorelle", { value: Object.freeze({
    invoke: (cmd) => cmd.startsWith("plugin:") ? ok()
      : answers && cmd === "download_chapter_audio" ? new Promise(() => {})
      : answers && cmd in answers ? Promise.resolve(JSON.parse(JSON.stringify(answers[cmd]))) : reject(cmd),
    listen: (event, cb) => {
      const l = { event, cb };
      listeners.add(l);
      return Promise.resolve(() => listeners.delete(l));
    },
    convertFileSrc: (p) => p,
    openUrl: ok,
    window: Object.freeze({ minimize: ok, toggleMaximize: ok, close: ok, startDragging: ok,
      isMaximized: () => Promise.resolve(false), innerSize: () => Promise.resolve({ width: 1280, height: 800 }),
      onResized: () => Promise.resolve(() => {}) }),
  }) });

  // Chapter 2's answers in the command cache, as a reader opened before leaves them: 286 verses
  // of 21 words (about 6,000 word spans), tajweed text, word addresses, the chapter list.
  try {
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
  } catch (e) {}

  const now = () => performance.now();
  // t0 < 0: no navigation under way. Every other mark is -1 until it happens.
  const n = { t0: -1, route: "", marker: "", requests: [], seen: {} };
  window.__nav = n;

  // Every fetch with the time its body was complete (read from a clone; the page reads its own).
  // The scheme's loads leave no resource timing entries, hence these records.
  const fetch0 = window.fetch;
  window.fetch = function (input, init) {
    const url = new URL(typeof input === "string" || input instanceof URL ? input : input.url, location.href);
    const rec = { path: url.pathname, start: now(), headers: -1, body: -1 };
    n.requests.push(rec);
    const p = fetch0.call(this, input, init);
    p.then((r) => {
      rec.headers = now();
      r.clone().arrayBuffer().then(() => { rec.body = now(); }, () => {});
    }, () => {});
    return p;
  };

  // Scripts the page adds (the bundler's chunks), from insertion to their load event.
  document.addEventListener("load", (e) => {
    const el = e.target;
    if (el.tagName !== "SCRIPT" || !el.src) return;
    n.requests.push({ path: new URL(el.src).pathname, script: true, start: el.__added ?? -1, headers: -1, body: now() });
  }, true);

  // The router commits the new route together with its address.
  const push0 = history.pushState;
  history.pushState = function (state, title, url) {
    if (n.t0 >= 0 && n.commit < 0 && url != null && new URL(url, location.href).pathname === n.route) n.commit = now();
    try {
      return push0.apply(this, arguments);
    } catch (e) {
      if (n.t0 >= 0 && n.fail) n.fail(new Error("client navigation refused: " + e.message));
      throw e;
    }
  };

  // The route spinner ([data-page-loading]) replaces the page area while it stands; the route's
  // content is in the document once an h1 in the page area shows the route's marker text.
  const check = (records) => {
    const t = now();
    for (const r of records) for (const a of r.addedNodes) if (a.tagName === "SCRIPT") a.__added = t;
    const spinning = !!document.querySelector("[data-page-loading]");
    // settled: the document's first spinner (hydration's) has come and gone.
    if (spinning) n.spun = true;
    else if (n.spun) n.settled = true;
    if (n.t0 < 0) return;
    if (spinning && n.spinOn < 0) n.spinOn = t;
    if (!spinning && n.spinOn >= 0 && n.spinOff < 0) n.spinOff = t;
    // A marker "css:<selector>" is met by any element matching the selector.
    const shown = n.marker.startsWith("css:") ? !!document.querySelector(n.marker.slice(4))
      : [...document.querySelectorAll("main h1")].some((h) => h.textContent.trim() === n.marker);
    // First sight of the reader's stages (in the raw marks only).
    for (const sel of ["[data-reader-loading]", "[data-reader]", "[data-verse]"])
      if (!(sel in n.seen) && document.querySelector(sel)) n.seen[sel] = t;
    // Chapter 2's first verse with its words, after the spinner: the end of the next frame.
    if (n.route === "/surah/2" && n.firstMark < 0 && n.spinOff >= 0 &&
        document.getElementById("2:1")?.querySelector("[data-word-position]")) {
      n.firstMark = t;
      requestAnimationFrame(() => { const c = new MessageChannel();
        c.port1.onmessage = () => { n.first = now(); }; c.port2.postMessage(0); });
    }
    // The route's content counts once the route's spinner has come and gone.
    if (n.content < 0 && n.spinOff >= 0 && location.pathname === n.route && shown) {
      n.content = t;
      if (n.done) n.done();
    }
  };
  new MutationObserver(check).observe(document, { childList: true, subtree: true, characterData: true });

  // A ping loop on the page thread while a navigation runs: the longest gap between two pings
  // after the spinner has gone is the longest task while the route's content is built.
  const ping = new MessageChannel();
  let lastPing = -1;
  ping.port1.onmessage = () => {
    const t = now();
    if (n.t0 < 0) { lastPing = -1; return; }
    if (lastPing >= 0 && n.spinOff >= 0 && lastPing >= n.spinOff) n.gap = Math.max(n.gap, t - lastPing);
    lastPing = t;
    ping.port2.postMessage(0);
  };
  n.startPing = () => { n.gap = 0; lastPing = now(); ping.port2.postMessage(0); };
  // Frames drawn while a navigation runs, and the longest time between two of them.
  const frame = (t) => {
    if (n.t0 < 0) { n.lastFrame = -1; return; }
    if (n.lastFrame >= 0) n.frameGap = Math.max(n.frameGap, t - n.lastFrame);
    n.lastFrame = t;
    n.frames += 1;
    requestAnimationFrame(frame);
  };
  n.startFrames = () => { n.frames = 0; n.frameGap = 0; n.lastFrame = -1; requestAnimationFrame(frame); };
})();
)JS";

// One navigation: `how` is "click" (a click on the page's link to the route) or "push" (the
// app router's push, the call a link makes). Answers the marks as JSON.
std::string navigate_js(const std::string& route, const std::string& marker, const std::string& how) {
  const std::string go = how == "click" ? "link.click();" : "window.next.router.push('" + route + "');";
  return "const n = window.__nav;\n"
         "Object.assign(n, {route: '" +
         route + "', marker: '" + marker +
         "', requests: [], commit: -1,"
         " spinOn: -1, spinOff: -1, content: -1, firstMark: -1, first: -1, seen: {}});\n"
         "const link = document.querySelector('main a[href=\"" +
         route +
         "\"]');\n"
         "if ('" +
         how + "' === 'click' && !link) throw new Error('no link to " + route +
         "');\n"
         "if ('" +
         how +
         "' === 'push' && !(window.next && window.next.router)) throw new Error('no router');\n"
         "const shown = new Promise((res, rej) => {\n"
         "  n.done = res; n.fail = rej;\n"
         "  setTimeout(() => rej(new Error('" +
         route +
         " never shown; at ' + location.pathname)), 120000);\n"
         "});\n"
         "n.t0 = performance.now(); n.startPing(); n.startFrames();\n" +
         go +
         "\n"
         "const t0 = n.t0;\n"
         "let laid = -1;\n"
         "try {\n"
         "  await shown;\n"
         "  // laid out too: the frame after the mark, then a read of the marked element's box\n"
         "  await new Promise((r) => requestAnimationFrame(() => { const c = new MessageChannel();"
         " c.port1.onmessage = () => r(); c.port2.postMessage(0); }));\n"
         "  const el = n.marker.startsWith('css:') ? document.querySelector(n.marker.slice(4)) : null;\n"
         "  if (el) el.getBoundingClientRect();\n"
         "  laid = performance.now();\n"
         "  await new Promise((r) => setTimeout(r, 0));\n"
         "} finally { n.t0 = -1; n.done = n.fail = null; }\n"
         "return JSON.stringify({t0, laid, commit: n.commit, spinOn: n.spinOn, spinOff: n.spinOff,"
         " content: n.content, first: n.first, gap: n.gap, frames: n.frames, frameGap: n.frameGap, seen: n.seen, path: location.pathname,"
         " requests: n.requests});";
}

WebKitWebView* g_view = nullptr;

using bench::spin_until;

// Runs an async function body in the page; its value as a string (a JSON text, or "true").
std::string run_js(const std::string& body, double limit_ms = 150000) {
  return bench::run_page_js(g_view, body, limit_ms);
}

bool g_loaded = false;
int g_document_loads = 0;

// A document load of the landing page until its "Get Started" button shows, then until any
// prefetch the router makes has settled.
void load_landing() {
  g_loaded = false;
  webkit_web_view_load_uri(g_view, "vantorelle://app/");
  spin_until(g_loaded, 120000, "the landing page's load");
  run_js(
      "const n = window.__nav;\n"
      "const until = async (f, ms, what) => { const end = performance.now() + ms;\n"
      "  while (!f()) { if (performance.now() > end) throw new Error(what); await new Promise((r) => setTimeout(r, 5)); } };\n"
      "await until(() => n.settled && [...document.querySelectorAll('main button')].some((b) => b.textContent.trim() === 'Get Started'), 120000, 'landing never shown');\n"
      "await new Promise((r) => setTimeout(r, 300));\n"
      "await until(() => n.requests.every((f) => f.body >= 0), 3000, 'a fetch never ended');\n"
      "return true;",
      150000);
}

// Answers of the grid's commands in pages mode: 114 chapters, no reciter, nothing stored.
constexpr const char* kPagesAnswers = R"JS(
window.__answers = {
  get_chapters: Array.from({ length: 114 }, (_, i) => ({ id: i + 1, name_simple: "Chapter " + (i + 1),
    name_arabic: "", verses_count: i + 7, revelation_place: "makkah", translated_name: { name: "Meaning " + (i + 1) } })),
  get_recitations: [],
  get_bulk_chapter_audio_status: [],
};
)JS";

// One round of the pages mode, on a landing page whose document has the chapter list in the
// command cache (local storage): the palette's "Read" until 114 cards stand in the document,
// then 1000 progress events of the running download (each in a task of its own, as the host
// delivers them) against 1000 of another chapter (dropped by the page's filter), interleaved.
constexpr const char* kPagesRound = R"JS(
const now = () => performance.now();
const until = async (f, ms, what) => { const end = now() + ms;
  while (!f()) { if (now() > end) throw new Error(what); await new Promise((r) => setTimeout(r, 2)); } };
const byText = (sel, text) => [...document.querySelectorAll(sel)].find((e) => e.textContent.trim() === text);
const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
// One task per call through the window's own messages (in-process, unclamped).
const queue = [];
addEventListener("message", (e) => { if (e.data === "bench-task" && queue.length) { const [f, r] = queue.shift(); f(); r(); } });
const task = (f) => new Promise((r) => { queue.push([f, r]); postMessage("bench-task", "*"); });

byText("main button", "Get Started").click();
await until(() => byText("[cmdk-item]", "Read"), 30000, "no palette");
const marks = { spinOff: -1, cards: -1 };
let spun = false;
const obs = new MutationObserver(() => {
  const spinning = !!document.querySelector("[data-page-loading]");
  if (spinning) spun = true;
  else if (spun && marks.spinOff < 0) marks.spinOff = now();
  if (marks.cards < 0 && document.querySelectorAll("[data-chapter]").length === 114) marks.cards = now();
});
obs.observe(document, { childList: true, subtree: true });
const t0 = now();
byText("[cmdk-item]", "Read").click();
await until(() => marks.cards >= 0, 60000, "no cards");
obs.disconnect();


await new Promise((r) => setTimeout(r, 2000));  // the cards' entrance has ended
document.querySelector('[data-chapter="2"]').click();
await until(() => byText("[role=dialog] button", "Download"), 30000, "no dialog");
byText("[role=dialog] button", "Download").click();
await until(() => byText("[role=dialog] button", "Downloading\u2026"), 30000, "not busy");
await frame(); await frame();

const run = async (chapter) => {
  const start = now();
  for (let i = 1; i <= 1000; i++)
    await task(() => window.__emit("chapter-audio-download-progress", { chapter_id: chapter, reciter_id: 7001,
      downloaded: i * 10240, total: 10240000, percent: i / 10, bytes_per_second: 2e6 + i, status: "downloading" }));
  await frame(); await frame();
  return now() - start;
};
const applied = [], dropped = [];
for (let k = 0; k < 3; k++) { dropped.push(await run(3)); applied.push(await run(2)); }
const shown = document.querySelector("[data-percent]")?.textContent;
if (shown !== "100.0%") throw new Error("the panel shows " + shown);
return [marks.cards - t0, marks.cards - marks.spinOff, ...applied, ...dropped].map((x) => x.toFixed(1)).join(" ");
)JS";

// The reader's final document of chapter 2, serialised once it has settled (every verse in,
// the entrances over, scrolled to the top), without any script: the static floor.
constexpr const char* kSerialiseReader = R"JS(
window.next.router.push('/surah/2');
const end = performance.now() + 120000;
while (!document.getElementById('2:286')?.querySelector('[data-word-position]')) {
  if (performance.now() > end) throw new Error('chapter 2 never shown');
  await new Promise((r) => setTimeout(r, 20));
}
await new Promise((r) => setTimeout(r, 3000));
window.scrollTo(0, 0);
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const root = document.documentElement.cloneNode(true);
for (const el of root.querySelectorAll('script, link[rel="modulepreload"], link[rel="preload"][as="script"]')) el.remove();
return '<!DOCTYPE html>' + root.outerHTML;
)JS";

// Brings the view to the top and waits until it stays there (the smooth-scroll component may
// still be easing towards an earlier target and would take the view back).
constexpr const char* kToTopJs = R"JS(
const toTop = async () => {
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  for (let i = 0; i < 50; i++) {
    window.scrollTo(0, 0);
    await frame(); await frame(); await new Promise((r) => setTimeout(r, 200));
    if (window.scrollY === 0) return;
  }
  throw new Error('the view never came to rest at the top');
};
)JS";

// A scripted scroll of chapter 2 from its first verse to its last, one step per frame at a fixed
// speed of wall time (8 px per ms, at most 400 px a step), until the last verse's bottom is in
// the view. `how` 'wheel': a wheel event on the verse list per frame (the reader's smooth-scroll
// component takes them as it takes a wheel's); 'direct': window.scrollBy per frame, the same in
// the reader and in its static floor (which has no script to take wheel events); 'replay': the
// view set per frame to the positions of the last wheel scroll, in turn (the static floor's
// like of the reader's wheel scroll: the same path, one position a frame, no script of the page).
// Answers "fps longest_frame_gap ms longest_task", and for 'wheel' the path's positions after them.
std::string g_wheel_path = "[]";

std::string scroll_js(const char* how) {
  return std::string(kToTopJs) + "const how = '" + how + "';\nconst path = " + g_wheel_path + ";\n" + R"JS(
const frame = () => new Promise((r) => requestAnimationFrame(r));
await toTop();
await new Promise((r) => setTimeout(r, 300));
const list = document.getElementById('2:1')?.parentElement;
const last = document.getElementById('2:286');
if (!list || !last) throw new Error('no verse list');
const SPEED = 8;  // px per ms
// the longest gap of a ping loop on the page thread meanwhile: the longest task, frames' own work included
let task = 0, pinged = performance.now(), live = true;
const ping = new MessageChannel();
ping.port1.onmessage = () => { const p = performance.now(); task = Math.max(task, p - pinged); pinged = p; if (live) ping.port2.postMessage(0); };
const t0 = await frame();
pinged = performance.now();
ping.port2.postMessage(0);
let prev = t0, frames = 0, gap = 0, t = t0;
const seen = [];
const going = () => how === 'replay' ? frames < path.length : last.getBoundingClientRect().bottom > innerHeight + 1;
if (how === 'replay' && !path.length) throw new Error('no wheel scroll to replay');
while (going()) {
  if (t - t0 > 60000) throw new Error('the scroll never reached the last verse');
  const step = Math.min(SPEED * (t - prev), 400) || 1;
  if (how === 'wheel')
    list.dispatchEvent(new WheelEvent('wheel', { deltaY: step, deltaMode: 0,
      bubbles: true, cancelable: true, clientX: innerWidth / 2, clientY: innerHeight / 2 }));
  else if (how === 'replay') window.scrollTo({ top: path[frames], behavior: 'instant' });
  else window.scrollBy(0, step);
  prev = t;
  t = await frame();
  frames += 1;
  gap = Math.max(gap, t - prev);
  if (how === 'wheel') seen.push(Math.round(window.scrollY));
}
live = false;
return [(frames * 1000) / (t - t0), gap, t - t0, task].map((x) => x.toFixed(1)).join(' ') +
  (how === 'wheel' ? ' ' + JSON.stringify(seen) : '');
)JS";
}

// Prints one scroll's figures under `name`.
void scroll_round(const std::string& name, const char* how) {
  std::istringstream in(run_js(scroll_js(how), 150000));
  double fps = 0, gap = 0, ms = 0, task = 0;
  in >> fps >> gap >> ms >> task;
  if (std::strcmp(how, "wheel") == 0) in >> g_wheel_path;
  std::printf("%s_fps %.1f\n%s_longest_frame_gap %.1f\n%s_ms %.1f\n%s_longest_task %.1f\n", name.c_str(), fps,
              name.c_str(), gap, name.c_str(), ms, name.c_str(), task);
  std::fflush(stdout);
}

// The tajweed switch of the settled reader turned on: from the click until the last verse
// shows its tajweed text laid out (a frame and a task later, then a read of its box), with
// the longest gap of a ping loop on the page thread meanwhile. Answers
// "first_verse last_verse longest_task" in ms from the click.
const std::string kTajweedSwitch = std::string(kToTopJs) + R"JS(
const now = () => performance.now();
const sw = document.querySelector('main button[role="switch"]');
if (!sw || sw.getAttribute('aria-checked') !== 'false') throw new Error('no tajweed switch that is off');
await toTop();
const after = () => new Promise((r) => requestAnimationFrame(() => {
  const c = new MessageChannel(); c.port1.onmessage = () => r(now()); c.port2.postMessage(0); }));
const marked = (id) => document.getElementById(id)?.querySelector('[data-word-position] tajweed');
let gap = 0, live = true;
const ping = new MessageChannel();
ping.port1.onmessage = () => { const t = now(); gap = Math.max(gap, t - last); last = t; if (live) ping.port2.postMessage(0); };
let first = -1;
const shown = new Promise((res, rej) => {
  const obs = new MutationObserver(() => {
    if (first < 0 && marked('2:1')) { first = 0; after().then((t) => { first = t; }); }
    if (marked('2:286')) { obs.disconnect(); res(); }
  });
  obs.observe(document.querySelector('main'), { childList: true, subtree: true });
  setTimeout(() => rej(new Error('the tajweed text never shown')), 120000);
});
let last = now();
const t0 = last;
ping.port2.postMessage(0);
sw.click();
await shown;
const laid = await after();
marked('2:286').getBoundingClientRect();
const end = now();
live = false;
while (first <= 0) await new Promise((r) => setTimeout(r, 5));
return [first - t0, Math.max(laid, end) - t0, gap].map((x) => x.toFixed(1)).join(' ');
)JS";

bool g_floor_loaded = false;

// One load of the static floor from the app scheme: from the request to the end of the first
// frame with its first / last verse laid out (ms).
void floor_round(int round) {
  g_floor_loaded = false;
  const std::int64_t t0 = bench::now_ns();
  webkit_web_view_load_uri(g_view, ("vantorelle://app/bench-floor/surah-2.html?r=" + std::to_string(round)).c_str());
  spin_until(g_floor_loaded, 120000, "the static floor's load");
  std::istringstream in(
      run_js("const end = performance.now() + 120000;\n"
             "while (!(window.__floor && window.__floor.laid > 0 && window.__floor.first > 0)) {\n"
             "  if (performance.now() > end) throw new Error('the floor never laid out its last verse');\n"
             "  await new Promise((r) => setTimeout(r, 5)); }\n"
             "return window.__floor.first.toFixed(3) + ' ' + window.__floor.laid.toFixed(3);"));
  double first = 0, laid = 0;
  in >> first >> laid;
  const double start = static_cast<double>(t0) / 1e6;
  std::printf("floor_2_first_verse %.1f\nfloor_2_laid_out %.1f\n", first - start, laid - start);
  std::fflush(stdout);
  scroll_round("floor_2_scroll", "direct");
  scroll_round("floor_2_replay", "replay");
}

// Prints the marks of one navigation; `name` prefixes every figure.
void report(const std::string& name, const std::string& json) {
  if (std::getenv("BENCH_WEB_NAV_MARKS")) std::fprintf(stderr, "%s %s\n", name.c_str(), json.c_str());
  using JsValue = vt::GObjectPtr<JSCValue>;
  vt::GObjectPtr<JSCContext> ctx(jsc_context_new());
  JsValue v(jsc_value_new_from_json(ctx.get(), json.c_str()));
  auto num = [&](const char* k) {
    return jsc_value_to_double(JsValue(jsc_value_object_get_property(v.get(), k)).get());
  };
  const double t0 = num("t0"), laid = num("laid"), commit = num("commit"), on = num("spinOn"), off = num("spinOff"),
               content = num("content"), gap = num("gap"), frames = num("frames"), frame_gap = num("frameGap");
  // The route's payload: the router's fetch of <route>.txt (possibly a prefetch made before t0).
  const std::string payload_path =  // the export's payload of a route
      std::string(
          vt::GCharPtr(jsc_value_to_string(JsValue(jsc_value_object_get_property(v.get(), "path")).get())).get()) +
      ".txt";
  JsValue requests(jsc_value_object_get_property(v.get(), "requests"));
  const int count = jsc_value_to_int32(JsValue(jsc_value_object_get_property(requests.get(), "length")).get());
  double payload = -1, last_script = -1;
  bool prefetched = true;
  for (int i = 0; i < count; ++i) {
    JsValue f(jsc_value_object_get_property_at_index(requests.get(), i));
    auto field = [&](const char* k) { return JsValue(jsc_value_object_get_property(f.get(), k)); };
    vt::GCharPtr s(jsc_value_to_string(field("path").get()));
    if (jsc_value_to_boolean(field("script").get()))
      last_script = std::max(last_script, jsc_value_to_double(field("body").get()));
    if (payload_path == s.get()) {
      payload = jsc_value_to_double(field("body").get());
      prefetched = false;
    }
  }
  if (commit < 0 || on < 0 || off < 0 || content < 0) {
    std::fprintf(stderr, "%s: a mark is missing: %s\n", name.c_str(), json.c_str());
    std::exit(1);
  }
  // Without a fetch of its own in this navigation, the payload came from the router's cache.
  std::printf("%s_payload %.1f\n", name.c_str(), prefetched ? 0.0 : payload - t0);
  std::printf("%s_prefetched %d\n", name.c_str(), prefetched ? 1 : 0);
  std::printf("%s_commit %.1f\n", name.c_str(), commit - t0);
  std::printf("%s_spinner_on %.1f\n", name.c_str(), on - t0);
  std::printf("%s_spinner %.1f\n", name.c_str(), off - on);
  std::printf("%s_after_spinner %.1f\n", name.c_str(), content - off);
  std::printf("%s_content_total %.1f\n", name.c_str(), content - t0);
  std::printf("%s_content %.1f\n", name.c_str(), (content - t0) - (off - on));
  std::printf("%s_laid_out %.1f\n", name.c_str(), (laid - t0) - (off - on));
  if (const double first = num("first"); first >= 0) std::printf("%s_first_verse %.1f\n", name.c_str(), first - off);
  std::printf("%s_longest_task %.1f\n", name.c_str(), gap);
  std::printf("%s_frames %.0f\n%s_longest_frame_gap %.1f\n", name.c_str(), frames, name.c_str(), frame_gap);
  // The last script chunk the navigation loaded, the spinner left out when it came after it.
  if (last_script >= 0)
    std::printf("%s_chunks %.1f\n", name.c_str(), last_script - t0 - (last_script >= off ? off - on : 0.0));
  std::fflush(stdout);
}

void report_table() {
  const manifest::AssetTable& t = manifest::embedded_assets();
  std::set<std::uint32_t> seen;
  std::uint64_t keys_raw = 0, raw = 0, packed = 0;
  for (const manifest::AssetEntry& e : t.entries()) {
    keys_raw += e.raw_size;
    if (seen.insert(e.stream).second) {
      raw += e.raw_size;
      packed += e.compressed_size;
    }
  }
  std::printf("table_entries %zu\ntable_streams %zu\ntable_keys_raw_bytes %llu\n", t.size(), t.stream_count(),
              static_cast<unsigned long long>(keys_raw));
  std::printf("table_streams_raw_bytes %llu\ntable_streams_packed_bytes %llu\n", static_cast<unsigned long long>(raw),
              static_cast<unsigned long long>(packed));
  std::fflush(stdout);
}

// Resident memory of the web processes (every descendant named WebKitWebProcess), in KiB.
long web_process_rss_kb() {
  std::set<int> tree{getpid()};
  bool grew = true;
  std::map<int, std::pair<int, std::string>> procs;  // pid -> (parent, name)
  if (GDir* d = g_dir_open("/proc", 0, nullptr)) {
    while (const char* e = g_dir_read_name(d)) {
      const int pid = std::atoi(e);
      if (pid <= 0) continue;
      vt::GCharPtr stat;
      if (!g_file_get_contents(("/proc/" + std::string(e) + "/stat").c_str(), stat.out(), nullptr, nullptr)) continue;
      std::string st(stat.get());
      const auto open = st.find('('), close = st.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      procs[pid] = {std::atoi(st.c_str() + close + 4), st.substr(open + 1, close - open - 1)};
    }
    g_dir_close(d);
  }
  while (grew) {
    grew = false;
    for (const auto& [pid, info] : procs)
      if (!tree.count(pid) && tree.count(info.first)) grew = tree.insert(pid).second || grew;
  }
  long kb = 0;
  for (int pid : tree) {
    auto it = procs.find(pid);
    if (it == procs.end() || it->second.second.rfind("WebKitWebProces", 0) != 0) continue;
    vt::GCharPtr status;
    if (!g_file_get_contents(("/proc/" + std::to_string(pid) + "/status").c_str(), status.out(), nullptr, nullptr))
      continue;
    if (const char* rss = std::strstr(status.get(), "VmRSS:")) kb += std::atol(rss + 6);
  }
  return kb;
}

// Lets the page settle, then prints the web processes' memory under `name`.
void report_memory(const std::string& name) {
  run_js("await new Promise((r) => setTimeout(r, 1000)); return true;");
  std::printf("%s %ld\n", name.c_str(), web_process_rss_kb());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "pages")) {
    std::fprintf(stderr, "usage: %s <rounds> [pages]\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const bool pages = argc == 3;
  gtk_init(&argc, &argv);
  report_table();

  // In pages mode the chapter answers go into the command cache before the page's own script runs.
  const std::string script = pages ? std::string(kPagesAnswers) + "\n" + kPageScript : std::string(kPageScript);
  g_view = bench::make_app_view("bench-web-nav", script.c_str());
  g_signal_connect(g_view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
                     std::fprintf(stderr, "the web process ended\n");
                     std::exit(1);
                   }),
                   nullptr);
  g_signal_connect(g_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     if (e == WEBKIT_LOAD_STARTED) ++g_document_loads;
                     if (e == WEBKIT_LOAD_FINISHED) g_loaded = g_floor_loaded = true;
                   }),
                   nullptr);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1280, 800);
  gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(g_view));
  gtk_widget_show_all(win);

  // Warm-up: the web process starts and the shared scripts are compiled once.
  load_landing();
  if (pages) {
    std::fprintf(stderr, "pages: warm-up\n");
    // The grid once, so the chapter list is in the command cache of local storage.
    run_js(
        "window.next.router.push('/home');\n"
        "const end = performance.now() + 10000;\n"
        "while (document.querySelectorAll('[data-chapter]').length !== 114) {\n"
        "  if (performance.now() > end) throw new Error('no cards');\n"
        "  await new Promise((r) => setTimeout(r, 5)); }\n"
        "return true;");
    for (int i = 0; i < rounds; ++i) {
      load_landing();
      std::fprintf(stderr, "pages: round %d\n", i + 1);
      std::istringstream in(run_js(kPagesRound, 120000));
      double cards = 0, after_mount = 0, t = 0;
      in >> cards >> after_mount;
      std::printf("pages_read_to_cards %.1f\npages_mount_to_cards %.1f\n", cards, after_mount);
      for (const char* name : {"applied", "applied", "applied", "dropped", "dropped", "dropped"}) {
        in >> t;
        std::printf("pages_events_%s %.1f\n", name, t);
      }
      std::fflush(stdout);
    }
    return 0;
  }
  // The static floor: the settled reader's document, served from the app scheme from now on.
  {
    const std::string floor = run_js(kSerialiseReader, 150000);
    std::printf("floor_2_bytes %zu\n", floor.size());
    bench::serve_document("/bench-floor/surah-2.html", floor);
  }
  // BENCH_WEB_PROBE=<file>: the file's async function body runs once in the settled reader (at
  // the top of chapter 2) and its answer is printed; no rounds follow.
  if (const char* probe = std::getenv("BENCH_WEB_PROBE")) {
    vt::GCharPtr body;
    if (!g_file_get_contents(probe, body.out(), nullptr, nullptr)) {
      std::fprintf(stderr, "cannot read %s\n", probe);
      return 2;
    }
    std::printf("%s\n", run_js(body.get(), 600000).c_str());
    return 0;
  }
  for (int i = 0; i < rounds; ++i) {
    // Reader and floor alternate which goes first.
    if (i % 2) floor_round(i);
    // Each round in a fresh document: no route is in the router's cache, no chunk is loaded
    // beyond the landing page's own (and the prefetch of its visible link).
    load_landing();
    const int loads = g_document_loads;
    report("home", run_js(navigate_js("/home", "css:main [data-chapter-grid]", "push")));
    report("surah_2", run_js(navigate_js("/surah/2", "css:main [data-reader-loading], main [data-reader]", "push")));
    // Chapter 2 again, its answers now in the command cache's memory: until its last verse is
    // in the document with clickable words; then the memory with it shown, against /home.
    report("home_again", run_js(navigate_js("/home", "css:main [data-chapter-grid]", "push")));
    report_memory("mem_home_kb");
    report("reader_2", run_js(navigate_js("/surah/2", "css:main [id=\"2:286\"] [data-word-position]", "push")));
    report_memory("mem_reader_2_kb");
    scroll_round("scroll_2_direct", "direct");
    scroll_round("scroll_2", "wheel");
    {
      std::istringstream in(run_js(kTajweedSwitch, 150000));
      double first = 0, last = 0, gap = 0;
      in >> first >> last >> gap;
      std::printf("tajweed_2_first_verse %.1f\ntajweed_2_laid_out %.1f\ntajweed_2_longest_task %.1f\n", first, last,
                  gap);
      std::fflush(stdout);
    }
    if (g_document_loads != loads) {
      std::fprintf(stderr, "a navigation loaded a document instead of a client navigation\n");
      return 1;
    }
    if (i % 2 == 0) floor_round(i);
  }
  return 0;
}
