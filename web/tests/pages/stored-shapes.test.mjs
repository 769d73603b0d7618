// Values of wrong shapes under every stored key: each page opens, asks the host again, and shows
// no error.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { firstRenderSettled, pageErrors, startHarness } from "./harness.mjs";
import { readerFixtures } from "./reader-fixtures.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});

const T = { timeout: 90_000 };

const PRAYER = {
  city: "Dubai",
  country: "UAE",
  method: 2,
  date: "14-03-2026",
  hijri_date: "24-09-1447",
  timings: ["Fajr", "Dhuhr", "Asr", "Maghrib", "Isha"].map((name, i) => ({ name, time: `0${i + 4}:00` })),
};

const fixtures = readerFixtures({
  get_bulk_chapter_audio_status: [],
  get_azan_list: ["Makkah", "Madinah", "Al-Aqsa"],
  get_prayer_times: PRAYER,
  get_config_path: "/home/u/.local/share/com.vantorelle.app/config.json",
  get_startup_setting: { enabled: false, supported: true },
});

const entry = (data) => JSON.stringify({ data, storedAt: Date.now() - 1000 });
const cached = (cmd, args) => `vanto_cache_${cmd}::${args === undefined ? "" : JSON.stringify(args)}`;
const verse1 = (over) => [{ verse_key: "1:1", arabic: "بِسْمِ", translation: "t", ...over }];

const chapterShown = async (page) => page.locator("[data-verse]").nth(6).waitFor();
const gridShown = async (page) => page.waitForFunction(() => document.querySelectorAll("[data-chapter]").length === 114);
const settingsShown = async (page) => page.getByRole("heading", { name: "Settings" }).waitFor();
const timesShown = async (page) => page.getByText("Isha").first().waitFor();

// name, route, local storage, session storage, what shows once the page works, the commands asked
// again, and the keys whose wrong value is gone (or replaced by the fresh answer).
const CASES = [
  ["chapter list of nulls and numbers", "/home", { [cached("get_chapters")]: entry([null, 5, "x"]) }, {}, gridShown, ["get_chapters"]],
  ["chapter list not a list", "/home", { [cached("get_chapters")]: entry({ id: 1 }) }, {}, gridShown, ["get_chapters"]],
  ["skipped set not a list", "/home", { vantorelle_skipped_downloads: '{"2":true}' }, {}, gridShown, []],
  [
    "a verse list holding null",
    "/surah/1",
    { [cached("get_verses_by_chapter", { chapterId: 1 })]: entry([null]) },
    {},
    chapterShown,
    ["get_verses_by_chapter"],
  ],
  [
    "a verse with a null text",
    "/surah/1",
    { [cached("get_verses_by_chapter", { chapterId: 1 })]: entry(verse1({ arabic: null })) },
    {},
    chapterShown,
    ["get_verses_by_chapter"],
  ],
  [
    "every other reader answer of the wrong shape",
    "/surah/1",
    {
      [cached("get_chapter", { id: 1 })]: entry({ id: null }),
      [cached("get_verses_tajweed", { chapterId: 1 })]: entry([{ verse_key: 5 }]),
      [cached("get_verses_words_audio", { chapterId: 1 })]: entry([null]),
      [cached("get_recitations")]: entry([null, 5]),
      [cached("get_chapters")]: entry("x"),
    },
    {},
    async (page) => {
      await chapterShown(page);
      await page.getByText("1. Al-Fatihah").waitFor();
    },
    ["get_chapter", "get_verses_tajweed", "get_verses_words_audio", "get_recitations", "get_chapters"],
  ],
  [
    "an entry of no JSON at all",
    "/surah/1",
    { [cached("get_verses_by_chapter", { chapterId: 1 })]: "{data:" },
    {},
    chapterShown,
    ["get_verses_by_chapter"],
  ],
  [
    "queue and reciter of the wrong form",
    "/surah/1",
    {},
    { surah_persistent_queue: '{"0":{}}', surah_reciter_id: "abc" },
    chapterShown,
    [],
  ],
  [
    "azan list of nulls and objects (settings)",
    "/settings",
    { [cached("get_azan_list")]: entry([null, 5, {}]) },
    {},
    settingsShown,
    ["get_azan_list"],
  ],
  [
    "azan list and prayer copy of the wrong shape (prayer times)",
    "/ptimes",
    { [cached("get_azan_list")]: entry([null, 5, {}]), vantorelle_prayer_times: "[null,5,{}]" },
    {},
    timesShown,
    ["get_azan_list", "get_prayer_times"],
  ],
  ["a theme that is no theme", "/settings", { theme: "dark light" }, {}, settingsShown, []],
];

describe("stored values of the wrong shape", () => {
  for (const [name, path, local, session, shown, asked] of CASES) {
    it(`${name}: ${path} opens and asks again`, T, async () => {
      const s = await h.open(path, {
        storage: local,
        hostOptions: { fixtures },
        routes: (context) =>
          context.addInitScript((entries) => {
            if (sessionStorage.getItem("__seededSession")) return;
            sessionStorage.setItem("__seededSession", "1");
            for (const [k, v] of Object.entries(entries)) sessionStorage.setItem(k, v);
          }, session),
      });
      try {
        const { page } = s;
        await firstRenderSettled(page);
        await shown(page);
        const calls = await page.evaluate(() => window.__fakeHost.calls.map((c) => c.cmd));
        for (const cmd of asked) assert.ok(calls.includes(cmd), `${cmd} not asked: ${calls.join()}`);
        const left = await page.evaluate(
          ([l, ss]) => ({
            local: Object.fromEntries(Object.keys(l).map((k) => [k, localStorage.getItem(k)])),
            session: Object.fromEntries(Object.keys(ss).map((k) => [k, sessionStorage.getItem(k)])),
            errorView: /Something went wrong|Could not load surah/.test(document.body.innerText),
            themed: ["light", "dark"].some((c) => document.documentElement.classList.contains(c)),
          }),
          [local, session],
        );
        // Each wrong value is gone, or replaced by the host's fresh answer.
        for (const [k, v] of Object.entries(left.local)) assert.notEqual(v, local[k], `${k} still holds its wrong value`);
        for (const [k, v] of Object.entries(left.session)) assert.notEqual(v, session[k], `${k} still holds its wrong value`);
        assert.equal(left.errorView, false);
        assert.equal(left.themed, true);
        assert.deepEqual(pageErrors(s), []);
      } finally {
        await s.close();
      }
    });
  }
});

// Every class the root element has held since the document began, read from each change's old value.
function recordRootClasses() {
  window.__rootClasses = new Set();
  const note = (text) => (text ?? "").split(/\s+/).forEach((c) => c && window.__rootClasses.add(c));
  new MutationObserver((records) => {
    for (const r of records) if (r.target === document.documentElement) note(r.oldValue);
    note(document.documentElement?.getAttribute("class"));
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"], attributeOldValue: true });
}

const rootClasses = (page) =>
  page.evaluate(() => {
    const now = document.documentElement.getAttribute("class") ?? "";
    return [...new Set([...window.__rootClasses, ...now.split(/\s+/).filter(Boolean)])];
  });

const LAYOUT_CLASSES = ["font-inter", "font-geist-mono", "font-sans", "antialiased"];

/** The root held the layout's classes, the smooth scroller's and, of the themes, only those given. */
function assertThemeClasses(held, themes) {
  const others = held.filter((c) => !LAYOUT_CLASSES.includes(c) && !/^lenis(-|$)/.test(c));
  assert.deepEqual(others.sort(), [...themes].sort());
}

describe("a stored theme that is no choice", () => {
  for (const [stored, colorScheme, resolved] of [
    ["hidden", "light", "light"],
    ["purple", "dark", "dark"],
    ['{"a":1}', "light", "light"],
  ]) {
    it(`${stored} never becomes a class of the root; the page resolves "${resolved}"`, T, async () => {
      const s = await h.open("/settings", {
        colorScheme,
        storage: { theme: stored },
        hostOptions: { fixtures },
        routes: (context) => context.addInitScript(recordRootClasses),
      });
      try {
        const { page } = s;
        await firstRenderSettled(page);
        await settingsShown(page);
        assertThemeClasses(await rootClasses(page), [resolved]);
        assert.equal(await page.evaluate(() => localStorage.getItem("theme")), null);
        assert.equal(await page.evaluate(() => document.documentElement.style.colorScheme), resolved);
        assert.deepEqual(pageErrors(s), []);
      } finally {
        await s.close();
      }
    });
  }

  it("stored by another document, it is not taken over; a choice after it is", T, async () => {
    const s = await h.open("/settings", {
      hostOptions: { fixtures },
      routes: (context) => context.addInitScript(recordRootClasses),
    });
    try {
      const { page, context } = s;
      await firstRenderSettled(page);
      await settingsShown(page);
      const other = await context.newPage();
      await other.goto(`${h.origin}/icon.ico`);
      await other.evaluate(() => {
        localStorage.setItem("theme", "hidden");
        localStorage.setItem("theme", '{"a":1}');
        localStorage.setItem("theme", "dark");
      });
      await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
      assertThemeClasses(await rootClasses(page), ["dark", "light"]);
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });
});
