import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { chapterRecord } from "./reader-fixtures.mjs";
import { bar, chapterAudio, path, playerHarness } from "./player-support.mjs";

const player = playerHarness();

const T = { timeout: 120_000 };
const key = (chapterId, reciterId) => JSON.stringify({ chapterId, reciterId });
const playingPast = (page, t, within) =>
  page.waitForFunction(
    (at) => {
      const a = document.querySelector("[data-reader] audio");
      return !!a && !a.paused && a.currentTime > at;
    },
    t,
    within ? { timeout: within } : undefined,
  );
/** Every source given to a media element, in window.__srcs. */
function recordSources() {
  window.__srcs = [];
  const src = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, "src");
  Object.defineProperty(HTMLMediaElement.prototype, "src", {
    ...src,
    set(value) {
      if (value) window.__srcs.push(decodeURIComponent(String(value)));
      src.set.call(this, value);
    },
  });
}
const starts = (page, chapter) =>
  page.evaluate((c) => window.__srcs.filter((x) => x.includes(`/${c}_`)).length, String(chapter).padStart(3, "0"));
const queueOf = (...chapters) =>
  JSON.stringify(chapters.map(([id, n, active]) => ({ id, title: `Chapter ${id}`, artists: "Surah", key: `${id}-${n}`, active })));

describe("player faults", () => {
  it("a reciter change while a stored chapter plays starts the other reciter's file", T, async () => {
    const s = await player.open("/surah/1?play=true", {
      get_chapter_audio_path: { byArgs: { [key(1, 7001)]: path(1, 7001, 30), [key(1, 7002)]: path(1, 7002, 30) }, otherwise: null },
    });
    try {
      const { page } = s;
      await bar(page).waitFor();
      await playingPast(page, 0.3);
      await page.getByRole("button", { name: "Choose reciter" }).click();
      await page.locator('[data-reciter="7002"]').click();
      await page.waitForFunction(() => {
        const a = document.querySelector("[data-reader] audio");
        return !!a && (a.getAttribute("src") || "").includes("001_7002") && !a.paused && a.currentTime > 0.2;
      });
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("a queue holding the chapter twice plays it twice, then opens the next entry; Next moves the mark", T, async () => {
    const s = await player.open(
      "/surah/3?play=true",
      { get_chapter_audio_path: { byArgs: { [key(3, 7001)]: path(3, 7001, 1) }, otherwise: path(113, 7001, 30) } },
      {
        session: { surah_reciter_id: "7001", surah_persistent_queue: queueOf([3, "a", true], [3, "b", false], [113, "c", false]) },
        init: recordSources,
      },
    );
    try {
      const { page } = s;
      await page.waitForURL((u) => u.pathname === "/surah/113" && u.searchParams.get("play") === "true", { timeout: 30_000 });
      // Twice at least: a rebuild of the page by the first render's transition may start it once more.
      assert.ok((await starts(page, 3)) >= 2, `chapter 3 started ${await starts(page, 3)} times`);
      await bar(page).waitFor();
      await page.getByRole("button", { name: "Open queue" }).click();
      const rows = () => page.locator("[data-queue-row]").evaluateAll((rs) => rs.map((r) => r.getAttribute("data-active")));
      assert.deepEqual(await rows(), ["false", "false", "true"]);
      await page.mouse.click(10, 300);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
    const t = await player.open(
      "/surah/3?play=true",
      { get_chapter_audio_path: path(3, 7001, 30) },
      {
        session: { surah_reciter_id: "7001", surah_persistent_queue: queueOf([3, "a", true], [3, "b", false], [113, "c", false]) },
        init: recordSources,
      },
    );
    try {
      const { page } = t;
      await bar(page).waitFor();
      await playingPast(page, 0.3);
      const started = await starts(page, 3);
      await bar(page).getByRole("button", { name: "Next" }).click();
      await page.getByRole("button", { name: "Open queue" }).click();
      await page.waitForFunction(
        () => [...document.querySelectorAll("[data-queue-row]")].map((r) => r.getAttribute("data-active")).join() === "false,true,false",
        null,
        { timeout: 10_000 },
      );
      // The recording goes on: the step to the chapter's second entry does not restart it.
      const before = (await chapterAudio(page)).time;
      await playingPast(page, before + 0.3);
      assert.equal(await starts(page, 3), started);
      assert.equal(new URL(page.url()).pathname, "/surah/3");
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  it("muted, closed and played again: the element plays at the volume the bar shows", T, async () => {
    const s = await player.open("/surah/1?play=true", { get_chapter_audio_path: path(1, 7001, 30) });
    try {
      const { page } = s;
      await bar(page).waitFor();
      const volume = () => page.evaluate(() => document.querySelector("[data-reader] audio").volume);
      await bar(page).getByRole("button", { name: "Mute", exact: true }).click();
      assert.equal(await volume(), 0);
      await page.getByRole("button", { name: "Close audio player" }).click();
      await page.waitForFunction(() => !document.querySelector("[data-player-bar]"));
      await page.getByRole("button", { name: "Play", exact: true }).first().click();
      await bar(page).getByRole("button", { name: "Mute", exact: true }).waitFor();
      assert.equal(await page.locator('input[aria-label="Volume"]').inputValue(), "0.8");
      await playingPast(page, 0.2);
      assert.ok(Math.abs((await volume()) - 0.8) < 1e-6, `element volume ${await volume()}`);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("chapter details that arrive after the start keep the total time", T, async () => {
    const s = await player.open("/surah/1?play=true", {
      get_chapter_audio_path: path(1, 7001, 30),
      get_chapter: { held: true },
    });
    try {
      const { page } = s;
      await bar(page).waitFor();
      await page.waitForFunction(() => document.querySelector("[data-total]")?.textContent === "0:30");
      assert.equal(await page.locator("[data-track-title]").textContent(), "1. Quran");
      await page.evaluate((c) => {
        while (window.__fakeHost.release("get_chapter", c));
      }, chapterRecord(1));
      await page.waitForFunction(() => document.querySelector("[data-track-title]")?.textContent === "1. Al-Fatihah");
      await page.waitForFunction(() => document.querySelector("[data-total]")?.textContent === "0:30", null, { timeout: 5_000 });
      assert.equal(
        await page.locator('input[aria-label="Seek"]').getAttribute("max"),
        String(await page.evaluate(() => document.querySelector("[data-reader] audio").duration)),
      );
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("closing the player while it loads drops that start: no sound, no bar, until played by hand", T, async () => {
    const s = await player.open("/surah/1?play=true", { get_chapter_audio_path: null, cache_chapter_audio: { held: true } });
    try {
      const { page } = s;
      await bar(page).waitFor();
      assert.equal(await page.locator("[data-track-title]").textContent(), "Loading...");
      await page.getByRole("button", { name: "Close audio player" }).click();
      await page.waitForFunction(() => !document.querySelector("[data-player-bar]"));
      await page.evaluate(
        (p) => {
          while (window.__fakeHost.release("cache_chapter_audio", p));
        },
        path(1, 7001, 30),
      );
      // The answer's own work (a promise turn, a render) is done well within this.
      await page.waitForTimeout(1000);
      assert.equal(await bar(page).count(), 0);
      assert.deepEqual(await chapterAudio(page).then((a) => [a.src, a.paused]), [null, true]);
      assert.equal(await page.evaluate(() => window.__plays), 0);
      // Played by hand: the stored file answers at once.
      await page.evaluate(() => window.__fakeHost.setFixture("cache_chapter_audio", "/data/vantorelle/audio/001_7001-30s.wav"));
      await page.getByRole("button", { name: "Play", exact: true }).first().click();
      await playingPast(page, 0.2);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("the waiting sign stays off while the time moves after a seek and a resume, readiness low or not", T, async () => {
    // As WebKitGTK does during normal playback after a seek: the element reports HAVE_CURRENT_DATA.
    const lowReadiness = () => {
      const ready = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, "readyState");
      Object.defineProperty(HTMLMediaElement.prototype, "readyState", {
        ...ready,
        get() {
          const r = ready.get.call(this);
          return this.dataset.seeked === "1" && r > 2 ? 2 : r;
        },
      });
      document.addEventListener("seeked", (e) => void (e.target.dataset.seeked = "1"), true);
    };
    const s = await player.open("/surah/1?play=true", { get_chapter_audio_path: path(1, 7001, 30) }, { init: lowReadiness });
    try {
      const { page } = s;
      await bar(page).waitFor();
      await playingPast(page, 0.3);
      await page.locator('input[aria-label="Seek"]').evaluate((el) => {
        const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        set.call(el, "10");
        el.dispatchEvent(new Event("input", { bubbles: true }));
      });
      await playingPast(page, 10.6);
      const ring = () => page.locator("[data-player-bar] [data-player-waiting]").count();
      assert.equal(await ring(), 0);
      await bar(page).getByRole("button", { name: "Pause", exact: true }).click();
      const held = (await chapterAudio(page)).time;
      await bar(page).getByRole("button", { name: "Play", exact: true }).click();
      await playingPast(page, held + 0.5);
      assert.equal(await ring(), 0);
      assert.equal(await bar(page).getByRole("button", { name: "Pause", exact: true }).getAttribute("aria-busy"), "false");
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("the progress fill stops at the end when the position passes an estimated duration", T, async () => {
    // A stream whose duration is first estimated short: the element reports 10 s of a 30 s file.
    const shortEstimate = () => {
      const d = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, "duration");
      Object.defineProperty(HTMLMediaElement.prototype, "duration", {
        ...d,
        get() {
          const v = d.get.call(this);
          return Number.isFinite(v) ? Math.min(v, 10) : v;
        },
      });
    };
    const s = await player.open("/surah/1?play=true", { get_chapter_audio_path: path(1, 7001, 30) }, { init: shortEstimate });
    try {
      const { page } = s;
      await bar(page).waitFor();
      await page.waitForFunction(() => document.querySelector("[data-total]")?.textContent === "0:10");
      await page.evaluate(() => void (document.querySelector("[data-reader] audio").currentTime = 15));
      await page.waitForFunction(() => document.querySelector("[data-elapsed]")?.textContent === "0:15");
      const width = await page.locator('input[aria-label="Seek"]').evaluate((el) => el.previousElementSibling.style.width);
      assert.equal(width, "100%");
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
