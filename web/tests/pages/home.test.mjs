import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { OUT_DIR, firstRenderSettled, pageErrors, startHarness } from "./harness.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});

const T = { timeout: 60_000 };
const SKIPPED = "vantorelle_skipped_downloads";

const CHAPTERS = Array.from({ length: 114 }, (_, i) => ({
  id: i + 1,
  name_simple: `Chapter ${i + 1}`,
  name_arabic: "",
  verses_count: i + 7,
  revelation_place: "makkah",
  translated_name: i + 1 === 3 ? null : { name: `Meaning ${i + 1}` },
}));

const RECITERS = [
  { id: 7001, reciter_name: "Builtin One", translated_name: { name: "Builtin One" }, name: null, style: null },
  { id: 7003, reciter_name: "Builtin Three", translated_name: { name: "Builtin Three" }, name: null, style: null },
  { id: 7, reciter_name: "Service Reciter", translated_name: null, name: null, style: "Murattal" },
];

const fixtures = (extra = {}) => ({
  get_chapters: CHAPTERS,
  get_recitations: RECITERS,
  get_bulk_chapter_audio_status: [1],
  get_downloaded_chapter_reciters: [7001, 42],
  delete_chapter_audio: null,
  download_chapter_audio: { defer: true },
  save_settings: null,
  ...extra,
});

const progress = (over) => ({
  chapter_id: 2,
  reciter_id: 7001,
  downloaded: 0,
  total: null,
  percent: 0,
  bytes_per_second: null,
  status: "starting",
  ...over,
});

async function openHome(opts = {}) {
  const s = await h.open("/home", { hostOptions: { fixtures: fixtures(opts.fixtures) }, storage: opts.storage ?? {} });
  await firstRenderSettled(s.page);
  await s.page.waitForFunction(() => document.querySelectorAll("[data-chapter]").length === 114);
  await s.page.waitForFunction(() => window.__fakeHost.listenerCount("chapter-audio-download-progress") === 1);
  return s;
}

const card = (page, id) => page.locator(`[data-chapter="${id}"]`);
const calls = (page, cmd) => page.evaluate((c) => window.__fakeHost.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const emit = (page, p) => page.evaluate((payload) => window.__fakeHost.emit("chapter-audio-download-progress", payload), p);
const settle = (page, cmd, outcome) => page.evaluate(([c, o]) => window.__fakeHost.settle(c, o), [cmd, outcome]);
const pendingCalls = (page, cmd) => page.evaluate((c) => window.__fakeHost.pending(c), cmd);
const dialog = (page) => page.getByRole("dialog");

/** The status panel as shown, once it has drawn the wanted percentage text. */
async function panel(page, percentText) {
  if (percentText) await page.locator("[data-percent]").filter({ hasText: percentText }).waitFor();
  return page.evaluate(() => {
    const q = (s) => document.querySelector(s);
    return {
      status: q("[data-status]")?.textContent ?? null,
      percent: q("[data-percent]")?.textContent ?? null,
      bar: q("[data-bar-fill]")?.style.width ?? null,
      sizes: q("[data-sizes]")?.textContent ?? null,
      rate: q("[data-rate]")?.textContent ?? null,
      error: q("[data-download-error]")?.textContent ?? null,
      description: q('[role="dialog"] p')?.textContent ?? null,
    };
  });
}

async function chooseReciter(page, name) {
  await dialog(page).getByRole("combobox").click();
  await page.getByRole("option", { name }).click();
  await page.getByRole("listbox").waitFor({ state: "detached" });
}

describe("chapter grid", () => {
  it("shows 114 cards from the list with marks, names and the glyph text; prerendered empty", T, async () => {
    const html = readFileSync(join(OUT_DIR, "home.html"), "utf8");
    assert.ok(!html.includes("data-chapter="), "the prerendered grid is empty");
    const s = await openHome();
    try {
      const { page } = s;
      await card(page, 1).locator("[data-mark]").waitFor();
      const cards = await page.evaluate(() =>
        [...document.querySelectorAll("[data-chapter]")].map((c) => ({
          id: Number(c.dataset.chapter),
          text: [...c.querySelectorAll("div, p, span")].filter((e) => e.children.length === 0).map((e) => e.textContent),
          mark: !!c.querySelector("[data-mark]"),
        })),
      );
      assert.deepEqual(
        cards.map((c) => c.id),
        CHAPTERS.map((c) => c.id),
      );
      assert.deepEqual(cards[0].text, ["1", "Chapter 1", "Meaning 1", "surah001", "7 Ayahs"]);
      assert.deepEqual(cards[2].text, ["3", "Chapter 3", "", "surah003", "9 Ayahs"]);
      assert.deepEqual(cards[113].text, ["114", "Chapter 114", "Meaning 114", "surah114", "120 Ayahs"]);
      assert.deepEqual(
        cards.filter((c) => c.mark).map((c) => c.id),
        [1],
      );
      // A document load mounts the page twice (hydration, then the first render's transition), so
      // the marks may be asked for twice: always for the download reciter.
      const asked = await calls(page, "get_bulk_chapter_audio_status");
      assert.ok(asked.length >= 1 && asked.length <= 2, `asked ${asked.length} times`);
      assert.ok(
        asked.every((a) => a.reciterId === 7001 && Object.keys(a).length === 1),
        JSON.stringify(asked),
      );
      for (const cmd of ["get_chapters", "get_recitations"]) {
        const n = (await calls(page, cmd)).length;
        assert.ok(n >= 1 && n <= 2, `${cmd} called ${n} times`);
      }
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });

  it("a stored card opens the reader with a new entry; others open the dialog; keyboard and focus return", T, async () => {
    const s = await openHome();
    try {
      const { page } = s;
      await card(page, 1).locator("[data-mark]").waitFor();
      // keyboard: focus card 2, Enter opens the dialog, Escape closes it and focus comes back
      await card(page, 2).focus();
      await page.keyboard.press("Enter");
      await dialog(page).getByText("Download for offline?").waitFor();
      assert.equal((await panel(page)).description, "Save Chapter 2 (Meaning 2) for offline listening. About 5\u201310 MB.");
      assert.equal(await dialog(page).getByRole("combobox").textContent(), "Builtin One");
      await page.keyboard.press("Escape");
      await dialog(page).waitFor({ state: "detached" });
      // the dialog hands the focus back once it has gone
      await page.waitForFunction(() => document.activeElement?.dataset.chapter === "2");
      // a chapter without a translated name shows empty parentheses
      await card(page, 3).click();
      assert.equal((await panel(page)).description, "Save Chapter 3 () for offline listening. About 5\u201310 MB.");
      await page.keyboard.press("Escape");
      await dialog(page).waitFor({ state: "detached" });

      const before = await page.evaluate(() => history.length);
      await card(page, 1).click();
      await page.waitForURL((u) => u.pathname === "/surah/1" && u.search === "");
      assert.equal(await page.evaluate(() => history.length), before + 1);
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });

  it("Not now stores the chapter and opens it; a later click opens it at once", T, async () => {
    const s = await openHome();
    try {
      const { page } = s;
      await card(page, 2).click();
      await dialog(page).getByRole("button", { name: "Not now" }).click();
      await page.waitForURL((u) => u.pathname === "/surah/2");
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), SKIPPED), "[2]");
      await page.goBack();
      await page.waitForFunction(() => document.querySelectorAll("[data-chapter]").length === 114);
      await card(page, 2).click();
      await page.waitForURL((u) => u.pathname === "/surah/2");
      assert.deepEqual(await calls(page, "download_chapter_audio"), []);
    } finally {
      await s.close();
    }
  });

  it("a chapter stored for the grid's reciter opens in that voice; a skipped one leaves the reciter alone", T, async () => {
    const s = await openHome({ storage: { [SKIPPED]: "[3]" } });
    try {
      const { page } = s;
      const reciter = () => page.evaluate(() => sessionStorage.getItem("surah_reciter_id"));
      await card(page, 3).click();
      await page.waitForURL((u) => u.pathname === "/surah/3");
      assert.equal(await reciter(), null);
      assert.deepEqual(await calls(page, "save_settings"), []);
      await page.goBack();
      await card(page, 1).locator("[data-mark]").waitFor();
      // card 1 is stored for 7001: the reader it opens plays 7001, in this session and after
      await card(page, 1).click();
      await page.waitForURL((u) => u.pathname === "/surah/1");
      assert.equal(await reciter(), "7001");
      assert.deepEqual(await calls(page, "save_settings"), [{ settings: { reciterId: 7001 } }]);
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });

  for (const [stored, opensAtOnce, after] of [
    ["[5,2]", true, "[5,2]"],
    ["{oops", false, null],
    ["[2,999]", false, null],
  ]) {
    it(`stored skipped value ${stored}: ${opensAtOnce ? "kept, card 2 opens at once" : "removed, card 2 asks again"}`, T, async () => {
      const s = await openHome({ storage: { [SKIPPED]: stored } });
      try {
        const { page } = s;
        assert.equal(await page.evaluate((k) => localStorage.getItem(k), SKIPPED), after, stored);
        await card(page, 2).click();
        if (opensAtOnce) await page.waitForURL((u) => u.pathname === "/surah/2");
        else await dialog(page).getByText("Download for offline?").waitFor();
        assert.deepEqual(pageErrors(s), [], stored);
      } finally {
        await s.close();
      }
    });
  }
});

describe("load failures", () => {
  it("rejected lists leave the grid empty and the console quiet but for warnings; the page stays usable", T, async () => {
    const s = await h.open("/home", {
      hostOptions: {
        fixtures: fixtures({
          get_chapters: { reject: "HTTP request failed: refused" },
          get_recitations: { reject: "HTTP request failed: refused" },
          get_bulk_chapter_audio_status: { reject: "No such file or directory" },
        }),
      },
    });
    try {
      const { page } = s;
      const warnings = [];
      page.on("console", (m) => m.type() === "warning" && warnings.push(m.text()));
      await page.locator("main [data-chapter-grid]").waitFor({ state: "attached" });
      await page.waitForFunction(() => window.__fakeHost.listenerCount("chapter-audio-download-progress") === 1);
      await page.waitForTimeout(300);
      assert.equal(await page.locator("[data-chapter]").count(), 0);
      assert.deepEqual(pageErrors(s), []);
      await page.reload();
      await page.locator("main [data-chapter-grid]").waitFor({ state: "attached" });
      await page.waitForFunction(() => window.__fakeHost.listenerCount("chapter-audio-download-progress") === 1);
      await page.waitForTimeout(300);
      for (const lead of ["Failed to load chapters:", "Failed to load reciters:", "Error refreshing downloaded chapters:"])
        assert.ok(
          warnings.some((w) => w.startsWith(lead)),
          `${lead} in ${warnings.join(" | ")}`,
        );
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });
});

describe("downloads", () => {
  it("scripted progress: no length, a foreign event, 100.4 %, rates; busy holds the dialog; success opens the chapter", T, async () => {
    const s = await openHome({ storage: { [SKIPPED]: "[9]" } });
    try {
      const { page } = s;
      await card(page, 2).click();
      await dialog(page).getByRole("button", { name: "Download", exact: true }).click();
      await dialog(page).getByRole("button", { name: "Downloading\u2026" }).waitFor();
      assert.deepEqual(await pendingCalls(page, "download_chapter_audio"), [{ chapterId: 2, reciterId: 7001 }]);
      let p = await panel(page, "0.0%");
      assert.deepEqual([p.status, p.bar, p.sizes, p.rate], ["Starting", "0%", "0 B", ""]);
      for (const name of ["Not now", "Downloading\u2026"]) assert.ok(await dialog(page).getByRole("button", { name }).isDisabled());
      assert.ok(await dialog(page).getByRole("combobox").isDisabled());

      await emit(page, progress({ downloaded: 1000, percent: null, bytes_per_second: 512.25, status: "downloading" }));
      p = await panel(page, "Unknown");
      assert.deepEqual([p.status, p.bar, p.sizes, p.rate], ["Downloading", "0%", "1000 B", "512.25 B/s"]);
      assert.ok(p.description.endsWith(" About 5\u201310 MB."));

      // an event of another chapter, or of another reciter, is ignored while a progress is held
      await emit(page, progress({ chapter_id: 3, downloaded: 5, percent: 50, status: "downloading" }));
      await emit(page, progress({ reciter_id: 7003, downloaded: 5, percent: 50, status: "downloading" }));
      await page.waitForTimeout(100);
      assert.equal((await panel(page)).percent, "Unknown");

      // busy: Escape and a click outside leave the dialog open
      await page.keyboard.press("Escape");
      await page.mouse.click(5, 400);
      await page.waitForTimeout(150);
      assert.equal(await dialog(page).count(), 1);

      await emit(page, progress({ downloaded: 2056, total: 2048, percent: 100.4, bytes_per_second: 1536, status: "downloading" }));
      p = await panel(page, "100.0%");
      assert.deepEqual([p.bar, p.sizes, p.rate], ["100%", "2.01 KB / 2.00 KB", "1.50 KB/s"]);
      assert.ok(p.description.endsWith(" Approx. 2.00 KB."), p.description);
      await emit(page, progress({ downloaded: 2048, total: 2048, percent: 100, status: "complete" }));
      await page.locator("[data-status]").filter({ hasText: "Complete" }).waitFor();

      await page.evaluate(() => window.__fakeHost.setFixture("get_bulk_chapter_audio_status", [1, 2]));
      await settle(page, "download_chapter_audio", { value: "/data/audio/002_7001.mp3" });
      await page.waitForURL((u) => u.pathname === "/surah/2");
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), SKIPPED), "[9]");
      assert.equal(await page.evaluate(() => sessionStorage.getItem("surah_reciter_id")), "7001");
      await page.goBack();
      await card(page, 2).locator("[data-mark]").waitFor();
      await card(page, 2).click();
      await page.waitForURL((u) => u.pathname === "/surah/2");
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });

  it("a download the page did not start marks its card when it completes", T, async () => {
    const s = await openHome();
    try {
      const { page } = s;
      await card(page, 1).locator("[data-mark]").waitFor();
      const asked = async () => (await calls(page, "get_bulk_chapter_audio_status")).length;
      const before = await asked();
      await page.evaluate(() => window.__fakeHost.setFixture("get_bulk_chapter_audio_status", [1, 5]));
      // Progress, and the end of another reciter's download, ask for nothing.
      await emit(page, progress({ chapter_id: 5, downloaded: 10, percent: 50, status: "downloading" }));
      await emit(page, progress({ chapter_id: 6, reciter_id: 7003, downloaded: 20, percent: 100, status: "complete" }));
      await page.waitForTimeout(150);
      assert.equal(await asked(), before);
      assert.equal(await card(page, 5).locator("[data-mark]").count(), 0);

      await emit(page, progress({ chapter_id: 5, downloaded: 20, total: 20, percent: 100, status: "complete" }));
      await card(page, 5).locator("[data-mark]").waitFor();
      assert.equal(await asked(), before + 1);
      assert.deepEqual((await calls(page, "get_bulk_chapter_audio_status")).at(-1), { reciterId: 7001 });
      assert.equal(await dialog(page).count(), 0);
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });

  it("a failed download shows its text under the progress; the dialog stays and can then be closed", T, async () => {
    const s = await openHome();
    try {
      const { page } = s;
      await card(page, 4).click();
      await dialog(page).getByRole("button", { name: "Download", exact: true }).click();
      await emit(
        page,
        progress({ chapter_id: 4, downloaded: 300, total: 1000, percent: 30, bytes_per_second: 2048, status: "downloading" }),
      );
      await panel(page, "30.0%");
      const text = "Audio download returned an error: HTTP status client error (404 Not Found)";
      await settle(page, "download_chapter_audio", { reject: text });
      await page.locator("[data-download-error]").waitFor();
      const p = await panel(page);
      // the progress as it stood, without a claim that the download still runs
      assert.deepEqual([p.status, p.percent, p.sizes, p.rate, p.error], ["Failed", "30.0%", "300 B / 1000 B", "", text]);
      assert.ok(await dialog(page).getByRole("button", { name: "Download", exact: true }).isEnabled());
      assert.equal(new URL(page.url()).pathname, "/home");
      await page.keyboard.press("Escape");
      await dialog(page).waitFor({ state: "detached" });
      // the next card click starts clean
      await card(page, 4).click();
      await dialog(page).getByText("Download for offline?").waitFor();
      assert.equal(await page.locator("[data-status-panel]").count(), 0);
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });

  it("with 7003 chosen the grid dims the chapters it lacks; a right-click resets to 7001", T, async () => {
    const s = await openHome({ fixtures: { get_bulk_chapter_audio_status: [] } });
    try {
      const { page } = s;
      await card(page, 2).click();
      await chooseReciter(page, "Builtin Three");
      await dialog(page).getByText("This surah has not been recorded by the selected reciter.").waitFor();
      assert.ok(await dialog(page).getByRole("button", { name: "Download", exact: true }).isDisabled());
      await page.waitForFunction(() =>
        window.__fakeHost.calls.some((c) => c.cmd === "get_bulk_chapter_audio_status" && c.args.reciterId === 7003),
      );
      await chooseReciter(page, "Service Reciter \u2014 Murattal");
      assert.equal(await dialog(page).getByText("This surah has not been recorded").count(), 0);
      await chooseReciter(page, "Builtin Three");
      await page.keyboard.press("Escape");
      await dialog(page).waitFor({ state: "detached" });

      const dimmed = await page.evaluate(() =>
        [...document.querySelectorAll("[data-chapter]:not([data-available])")].map((c) => Number(c.dataset.chapter)),
      );
      assert.deepEqual(dimmed, [2, 3, 4, 5, 7, 9, 10, 11, 16, 23, 24, 26, 27, 28, 46, 48, 58, 59, 60, 62, 64, 65, 66]);
      assert.equal(await card(page, 2).evaluate((c) => getComputedStyle(c).opacity), "0.4");
      await card(page, 2).hover();
      await page.getByRole("tooltip").filter({ hasText: "This surah is not available for this reciter" }).waitFor();
      await card(page, 2).click({ force: true });
      await card(page, 2).click({ button: "right", force: true });
      await page.waitForTimeout(200);
      assert.equal(await dialog(page).count(), 0);

      await card(page, 1).click({ button: "right" });
      await dialog(page).getByText("Manage reciters").waitFor();
      await page.waitForFunction(() => document.querySelectorAll("[data-chapter]:not([data-available])").length === 0);
      assert.equal(await dialog(page).getByRole("combobox").textContent(), "Builtin One");
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });

  it("an answer of a reciter no longer chosen never sets the marks", T, async () => {
    const s = await h.open("/home", { hostOptions: { fixtures: fixtures({ get_bulk_chapter_audio_status: { defer: true } }) } });
    try {
      const { page } = s;
      // the page as it stands after the first render's transition (which mounts it afresh)
      await firstRenderSettled(page);
      await page.waitForFunction(() => document.querySelectorAll("[data-chapter]").length === 114);
      while (await settle(page, "get_bulk_chapter_audio_status", { value: [1] }));
      await card(page, 1).locator("[data-mark]").waitFor();
      await card(page, 5).click();
      await chooseReciter(page, "Builtin Three");
      await chooseReciter(page, "Builtin One");
      assert.deepEqual(await pendingCalls(page, "get_bulk_chapter_audio_status"), [{ reciterId: 7003 }, { reciterId: 7001 }]);
      await settle(page, "get_bulk_chapter_audio_status", { value: [6, 8] });
      await page.waitForTimeout(150);
      assert.equal(await page.locator("[data-mark]").count(), 1);
      await settle(page, "get_bulk_chapter_audio_status", { value: [1, 12] });
      await card(page, 12).locator("[data-mark]").waitFor();
      assert.equal(await page.locator("[data-mark]").count(), 2);
    } finally {
      await s.close();
    }
  });
});

describe("manage reciters", () => {
  it("lists the stored reciters of the chapter it names, deletes one, and a late answer for another chapter is dropped", T, async () => {
    const s = await openHome({ fixtures: { get_downloaded_chapter_reciters: { defer: true } } });
    try {
      const { page } = s;
      const rows = () => page.evaluate(() => [...document.querySelectorAll("[data-stored-list] > div")].map((r) => r.textContent));
      await card(page, 1).click({ button: "right" });
      await dialog(page).getByText("Chapter 1 offline audio.").waitFor();
      await page.keyboard.press("Escape");
      await dialog(page).waitFor({ state: "detached" });
      await card(page, 2).click({ button: "right" });
      await dialog(page).getByText("Chapter 2 offline audio.").waitFor();
      assert.deepEqual(await pendingCalls(page, "get_downloaded_chapter_reciters"), [{ chapterId: 1 }, { chapterId: 2 }]);
      await settle(page, "get_downloaded_chapter_reciters", { value: [7001, 7003] });
      await page.waitForTimeout(150);
      assert.deepEqual(await rows(), ["No reciters downloaded for this surah."]);
      await settle(page, "get_downloaded_chapter_reciters", { value: [7, 42] });
      await page.getByText("Reciter 42").waitFor();
      assert.deepEqual(await rows(), ["Service Reciter \u2014 Murattal", "Reciter 42"]);

      const bulkBefore = (await calls(page, "get_bulk_chapter_audio_status")).length;
      await dialog(page).getByRole("button", { name: "Delete Reciter 42" }).click();
      await page.waitForFunction(() => window.__fakeHost.pending("get_downloaded_chapter_reciters").length === 1);
      assert.deepEqual(await calls(page, "delete_chapter_audio"), [{ chapterId: 2, reciterId: 42 }]);
      await settle(page, "get_downloaded_chapter_reciters", { value: [7] });
      await page.waitForFunction(() => document.querySelectorAll("[data-stored-list] > div").length === 1);
      await page.waitForFunction(
        (n) => window.__fakeHost.calls.filter((c) => c.cmd === "get_bulk_chapter_audio_status").length === n + 1,
        bulkBefore,
      );
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });

  it("Download reciter stays enabled for a missing chapter; its failure goes to the console only and the list is re-read", T, async () => {
    const s = await openHome();
    try {
      const { page } = s;
      await card(page, 3).click({ button: "right" });
      await page.getByText("Reciter 42").waitFor();
      await chooseReciter(page, "Builtin Three");
      const button = dialog(page).getByRole("button", { name: "Download reciter" });
      assert.ok(await button.isEnabled());
      await button.click();
      await dialog(page).getByRole("button", { name: "Downloading..." }).waitFor();
      assert.deepEqual(await pendingCalls(page, "download_chapter_audio"), [{ chapterId: 3, reciterId: 7003 }]);
      await page.keyboard.press("Escape");
      await page.waitForTimeout(100);
      assert.equal(await dialog(page).count(), 1);
      const listBefore = (await calls(page, "get_downloaded_chapter_reciters")).length;
      await settle(page, "download_chapter_audio", { reject: "Audio download returned an error: 404" });
      await dialog(page).getByRole("button", { name: "Download reciter" }).waitFor();
      await page.waitForFunction(
        (n) => window.__fakeHost.calls.filter((c) => c.cmd === "get_downloaded_chapter_reciters").length === n + 1,
        listBefore,
      );
      assert.equal(await page.locator("[data-download-error]").count(), 0);
      assert.equal(await dialog(page).getByText("404").count(), 0);
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });
});
