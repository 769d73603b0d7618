import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { DEFAULT_SETTINGS, assertQuiet, openSettled, settleAll, warned } from "./app-pages.mjs";
import { startHarness } from "./harness.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});

const T = { timeout: 60_000 };
const KEY = "vantorelle_prayer_times";

const entries = (...times) =>
  ["Fajr", "Dhuhr", "Asr", "Maghrib", "Isha"].slice(0, times.length).map((name, i) => ({ name, time: times[i] }));
const record = (timings, extra = {}) => ({
  city: "Dubai",
  country: "UAE",
  method: 2,
  date: "14-03-2026",
  hijri_date: "24-09-1447",
  timings,
  ...extra,
});
const NORMAL = entries("05:12 (+04)", "13:00", "16:30", "19:05", "20:30");
const SETTINGS = DEFAULT_SETTINGS;
const fixtures = (over = {}) => ({
  get_prayer_times: record(NORMAL),
  get_settings: SETTINGS,
  get_azan_list: ["Makkah", "Madinah", "Al-Aqsa"],
  save_settings: null,
  stop_azan: null,
  preview_azan: null,
  trigger_test_notification: null,
  ...over,
});
// A local date on a fixed day; the browser shares this machine's time zone.
const at = (hh, mm, ss = 0) => new Date(2026, 2, 14, hh, mm, ss);

/** Opens /ptimes until the page has replaced the route spinner. */
async function openPrayer(options = {}) {
  const { clock, storage, fixtures: fx, init, standing } = options;
  const s = await openSettled(h, "/ptimes", {
    storage,
    hostOptions: { fixtures: fx ?? fixtures(), standing },
    routes: async (context) => {
      if (clock) await context.clock.setFixedTime(clock);
      if (init) await context.addInitScript(init);
    },
  });
  await s.page.getByRole("heading", { name: "Prayer Times" }).waitFor();
  return s;
}

const rows = (page) =>
  page.locator("[data-prayer]").evaluateAll((els) =>
    els.map((e) => ({
      name: e.getAttribute("data-prayer"),
      time: e.querySelector(".tabular-nums").textContent,
      current: e.hasAttribute("data-current"),
    })),
  );
const marked = (page) =>
  page.locator("[data-current]").evaluate((e) => ({
    name: e.getAttribute("data-prayer"),
    line: e.querySelector("[data-countdown]").textContent,
  }));
const calls = (page, cmd) => page.evaluate((c) => window.__fakeHost.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const header = (page) => page.getByTestId("location").textContent();

describe("the rows and the countdown", () => {
  it("marks the current prayer and counts down to the next one at every kind of moment", T, async () => {
    const s = await openPrayer({ clock: at(2, 0) });
    const { page } = s;
    try {
      await page.locator("[data-current]").waitFor();
      assert.deepEqual(await rows(page), [
        { name: "Fajr", time: "05:12", current: true },
        { name: "Dhuhr", time: "13:00", current: false },
        { name: "Asr", time: "16:30", current: false },
        { name: "Maghrib", time: "19:05", current: false },
        { name: "Isha", time: "20:30", current: false },
      ]);
      const icons = await page.locator("[data-prayer] svg").evaluateAll((e) => e.map((x) => x.getAttribute("class")));
      for (const [i, icon] of ["sunrise", "sun", "clock", "sunset", "moon"].entries())
        assert.match(icons[i], new RegExp(`lucide-${icon}\\b`));

      const cases = [
        [at(2, 0), "Fajr", "3h 12m 0s till Fajr"], // before Fajr (its time carries a zone suffix)
        [at(5, 12), "Fajr", "7h 48m 0s till Dhuhr"],
        [at(13, 0, 0), "Dhuhr", "3h 30m 0s till Asr"], // exactly at a prayer
        [at(15, 27, 55), "Dhuhr", "1h 2m 5s till Asr"],
        [at(15, 29, 55), "Dhuhr", "1h 0m 5s till Asr"],
        [at(16, 28, 55), "Dhuhr", "1m 5s till Asr"],
        [at(16, 29, 55), "Dhuhr", "5s till Asr"],
        [at(22, 0), "Isha", "7h 12m 0s till Fajr"], // after Isha, to tomorrow's Fajr
      ];
      for (const [time, name, line] of cases) {
        await page.clock.setFixedTime(time);
        await page.waitForFunction(
          ([n, l]) => {
            const e = document.querySelector("[data-current]");
            return e?.getAttribute("data-prayer") === n && e.querySelector("[data-countdown]").textContent === l;
          },
          [name, line],
          { timeout: 5_000 },
        );
        assert.equal(await page.locator("[data-current]").count(), 1);
      }

      // Isha after midnight: counted as the next day's, so it is the next prayer at 23:00.
      await page.evaluate(
        (r) => window.__fakeHost.setFixture("get_prayer_times", r),
        record(entries("02:40", "13:20", "17:40", "22:30", "00:15")),
      );
      await page.clock.setFixedTime(at(23, 0));
      await page.getByRole("button", { name: "Refresh prayer times" }).click();
      await page.waitForFunction(() => document.querySelector("[data-current] [data-countdown]")?.textContent === "1h 15m 0s till Isha");
      assert.equal((await marked(page)).name, "Maghrib");

      // An unknown first time and nothing known later.
      await page.evaluate((r) => window.__fakeHost.setFixture("get_prayer_times", r), record(entries("--:--", "soon")));
      await page.getByRole("button", { name: "Refresh prayer times" }).click();
      await page.waitForFunction(
        () => document.querySelector("[data-current] [data-countdown]")?.textContent === "Next prayer unavailable",
      );
      assert.deepEqual(await rows(page), [
        { name: "Fajr", time: "--:--", current: true },
        { name: "Dhuhr", time: "soon", current: false },
      ]);

      // An empty list: no rows, no countdown, the header stays.
      await page.evaluate((r) => window.__fakeHost.setFixture("get_prayer_times", r), record([]));
      await page.getByRole("button", { name: "Refresh prayer times" }).click();
      await page.waitForFunction(() => document.querySelectorAll("[data-prayer]").length === 0);
      assert.equal(await page.locator("[data-placeholder]").count(), 0);
      assert.match(await header(page), /Dubai, UAE.*14-03-2026.*24-09-1447 AH/);
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("a tick changes nothing in the document outside the marked row", T, async () => {
    const s = await openPrayer({ clock: at(16, 29, 50) });
    const { page } = s;
    try {
      await page.locator("[data-current] [data-countdown]").waitFor();
      await page.waitForTimeout(600); // the rows' entrance has ended
      const outside = await page.evaluate(async () => {
        const touched = [];
        const mo = new MutationObserver((list) => {
          for (const m of list) {
            const el = m.target.nodeType === 1 ? m.target : m.target.parentElement;
            if (!el.closest("[data-current]")) touched.push(el.outerHTML.slice(0, 80));
          }
        });
        const marked = document.querySelector("[data-current]");
        const before = marked.querySelector("[data-countdown]").textContent;
        // Structure and text only: the entrance animations may still be writing styles.
        mo.observe(document.querySelector("main"), { subtree: true, childList: true, characterData: true });
        // Two ticks with the same clock reading, then one with another.
        await new Promise((r) => setTimeout(r, 2200));
        mo.disconnect();
        return { touched, same: before === marked.querySelector("[data-countdown]").textContent };
      });
      assert.deepEqual(outside.touched, []);
      assert.ok(outside.same);
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });
});

describe("the stored copy", () => {
  it("shows the stored times at once while the refresh runs, then the fresh answer, which it stores", T, async () => {
    const stored = record(entries("04:00", "12:00", "15:00", "18:00", "19:30"), { city: "Old City", country: "Oldland" });
    const s = await openPrayer({
      clock: at(9, 0),
      storage: { [KEY]: JSON.stringify(stored) },
      fixtures: fixtures({ get_prayer_times: { defer: true } }),
    });
    const { page } = s;
    try {
      // The stored copy is read in the page's first effects: it stands before the refresh answers.
      await page
        .getByTestId("location")
        .filter({ hasText: /Old City, Oldland/ })
        .waitFor();
      assert.equal((await rows(page))[0].time, "04:00");
      assert.equal(await page.locator("[data-placeholder]").count(), 0);
      const refresh = page.getByRole("button", { name: "Refresh prayer times" });
      assert.ok(await refresh.isDisabled());
      assert.equal(await refresh.locator("svg.lucide-refresh-cw").count(), 0); // the spinner stands in its place

      await settleAll(page, "get_prayer_times", { value: record(NORMAL) });
      await page.waitForFunction(() => document.querySelector('[data-prayer="Fajr"] .tabular-nums')?.textContent === "05:12");
      assert.match(await header(page), /Dubai, UAE/);
      assert.ok(await refresh.isEnabled());
      assert.deepEqual(JSON.parse(await page.evaluate((k) => localStorage.getItem(k), KEY)), record(NORMAL));

      // A failing refresh keeps what is shown, under the error box.
      await page.evaluate(() =>
        window.__fakeHost.setFixture("get_prayer_times", { reject: "Prayer times request failed: error sending request" }),
      );
      await refresh.click();
      await page.locator('main [role="alert"]').filter({ hasText: "Prayer times request failed: error sending request" }).waitFor();
      assert.match(await header(page), /Dubai, UAE/);
      assert.equal((await rows(page)).length, 5);
      // The next successful refresh clears the box.
      await page.evaluate((r) => window.__fakeHost.setFixture("get_prayer_times", r), record(NORMAL));
      await refresh.click();
      await page.locator('main [role="alert"]').waitFor({ state: "detached" });
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("with nothing stored and no city: placeholders, then the error over an empty list", T, async () => {
    const s = await openPrayer({ fixtures: fixtures({ get_prayer_times: { defer: true } }) });
    const { page } = s;
    try {
      // the page may still be entering once the route's spinner has gone
      await page.locator("[data-placeholder]").first().waitFor();
      assert.equal(await page.locator("[data-placeholder]").count(), 5);
      assert.equal((await header(page)).trim(), "Loading location");
      await settleAll(page, "get_prayer_times", { reject: "City and country must be configured first" });
      await page.locator('main [role="alert"]').filter({ hasText: "City and country must be configured first" }).waitFor();
      await page.waitForFunction(() => !document.querySelector("[data-placeholder]"));
      assert.equal(await page.locator("[data-prayer]").count(), 0);
      assert.equal((await header(page)).trim(), "Loading location");
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  for (const [label, value] of [
    ["not JSON", "{broken"],
    ["JSON of another shape", JSON.stringify({ city: "X", timings: "none" })],
  ]) {
    it(`a stored value that is ${label} counts as none and is never rendered`, T, async () => {
      const s = await openPrayer({ storage: { [KEY]: value }, fixtures: fixtures({ get_prayer_times: { defer: true } }) });
      try {
        // Waited for, not read once: on a busy machine the first render's spinner may still
        // take the page away for a moment. A stored copy taken in would never show these.
        await s.page.waitForFunction(
          () =>
            document.querySelectorAll("[data-placeholder]").length === 5 &&
            document.querySelector("[data-testid=location]")?.textContent.trim() === "Loading location",
          null,
          { timeout: 30_000 },
        );
        assertQuiet(s);
      } finally {
        await s.close();
      }
    });
  }

  it("a failed write of the stored copy shows the fresh data and the storage's message", T, async () => {
    const s = await openPrayer({
      init: () => {
        const set = Storage.prototype.setItem;
        Storage.prototype.setItem = function (k, v) {
          if (k === "vantorelle_prayer_times") throw new Error("The quota has been exceeded.");
          return set.call(this, k, v);
        };
      },
    });
    const { page } = s;
    try {
      await page.locator('main [role="alert"]').filter({ hasText: "The quota has been exceeded." }).waitFor();
      assert.equal((await rows(page)).length, 5);
      assert.match(await header(page), /Dubai, UAE/);
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });
});

describe("the azan panel", () => {
  const openPanel = async (page) => {
    await page.getByRole("button", { name: "Notification settings" }).click();
    await page.getByRole("region", { name: "Azan & Notifications" }).waitFor();
  };
  const previewButton = (page) => page.getByRole("button", { name: /^(Preview|Stop)$/ });

  it("stop while the preview still fetches: stop at once; the late start and the events drive the label", T, async () => {
    const s = await openPrayer({ fixtures: fixtures({ preview_azan: { defer: true } }) });
    const { page } = s;
    try {
      await openPanel(page);
      const button = previewButton(page);
      assert.equal((await button.textContent()).trim(), "Preview");
      await button.click();
      assert.equal((await button.textContent()).trim(), "Stop");
      assert.deepEqual(await calls(page, "preview_azan"), [{ azanName: "Makkah" }]);

      await button.click();
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "stop_azan"));
      assert.equal((await button.textContent()).trim(), "Preview");

      // The fetch completes: the recording starts, and its event turns the label back.
      await page.evaluate(() => window.__fakeHost.settle("preview_azan", { value: null }));
      await page.waitForTimeout(200);
      assert.equal((await button.textContent()).trim(), "Preview");
      await page.evaluate(() => window.__fakeHost.emit("azan-started", null));
      await page.getByRole("button", { name: "Stop" }).waitFor();
      await page.evaluate(() => window.__fakeHost.emit("azan-stopped", null));
      await page.getByRole("button", { name: "Preview" }).waitFor();

      // A failing preview returns the label and only warns.
      await page.evaluate(() => window.__fakeHost.setFixture("preview_azan", { reject: "Azan not found" }));
      await button.click();
      await page.getByRole("button", { name: "Preview" }).waitFor();
      assert.ok(warned(s, "Failed to preview azan:"));
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("the scheduler's azan events turn the label whatever started it; leaving ends the subscriptions and the scroll lock", T, async () => {
    const s = await openPrayer();
    const { page } = s;
    try {
      await page.waitForFunction(
        () => window.__fakeHost.listenerCount("azan-started") === 1 && window.__fakeHost.listenerCount("azan-stopped") === 1,
      );
      assert.deepEqual(await page.evaluate(() => [document.body.style.overflow, document.documentElement.style.overflow]), [
        "hidden",
        "hidden",
      ]);
      // An azan that starts opens the closed panel, Stop in reach.
      await page.evaluate(() => window.__fakeHost.emit("azan-started", null));
      await page.getByRole("region", { name: "Azan & Notifications" }).waitFor();
      assert.equal((await previewButton(page).textContent()).trim(), "Stop");
      await previewButton(page).click();
      assert.deepEqual(await calls(page, "stop_azan"), [{}]);
      assert.equal((await previewButton(page).textContent()).trim(), "Preview");

      await page.evaluate(() => {
        // Every value the body's overflow takes, from the style attribute's old texts.
        const overflow = (style) => (/overflow:\s*([^;]+)/.exec(style ?? "") ?? [null, ""])[1].trim();
        window.__overflow = [];
        window.__overflowObserver = new MutationObserver((list) => {
          for (const m of list) window.__overflow.push(overflow(m.oldValue));
        });
        window.__overflowObserver.observe(document.body, { attributes: true, attributeFilter: ["style"], attributeOldValue: true });
        window.__overflowNow = () => overflow(document.body.getAttribute("style"));
        window.next.router.push("/home");
      });
      await page.waitForFunction(() => location.pathname.startsWith("/home") && window.__fakeHost.listenerCount("azan-started") === 0);
      assert.equal(await page.evaluate(() => window.__fakeHost.listenerCount("azan-stopped")), 0);
      await page.locator("[data-chapter-grid]").waitFor({ state: "attached" });
      // The page lets go before the route spinner locks, and the document scrolls after it.
      await page.waitForFunction(() => !document.querySelector("[data-page-loading]"));
      const seen = await page.evaluate(() => [...window.__overflow, window.__overflowNow()].filter((v, i, a) => v !== a[i - 1]));
      assert.deepEqual(seen, ["hidden", "", "hidden", ""]);
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("an azan sounding as the page starts listening opens the panel; closed, it stays so until the next azan", T, async () => {
    const s = await openPrayer({
      fixtures: fixtures({ get_settings: { defer: true } }),
      standing: { "azan-started": null },
    });
    const { page } = s;
    const gear = page.getByRole("button", { name: "Notification settings" });
    const region = page.getByRole("region", { name: "Azan & Notifications" });
    const frames = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    try {
      // Heard before the settings came: the panel is open, and appears with them.
      await page.waitForFunction(
        () => document.querySelector('[aria-label="Notification settings"]')?.getAttribute("aria-pressed") === "true",
      );
      assert.equal(await region.count(), 0);
      await settleAll(page, "get_settings", { value: SETTINGS });
      await region.waitFor();
      assert.equal((await previewButton(page).textContent()).trim(), "Stop");

      // Closed while the azan sounds: it stays closed, also after the azan ends.
      await gear.click();
      await region.waitFor({ state: "detached" });
      await frames();
      assert.equal(await gear.getAttribute("aria-pressed"), "false");
      await page.evaluate(() => window.__fakeHost.emit("azan-stopped", null));
      await frames();
      assert.equal(await region.count(), 0);

      // The next azan opens it again; Stop there leaves it open.
      await page.evaluate(() => window.__fakeHost.emit("azan-started", null));
      await region.waitFor();
      await previewButton(page).click();
      assert.deepEqual(await calls(page, "stop_azan"), [{}]);
      assert.equal((await previewButton(page).textContent()).trim(), "Preview");
      await frames();
      assert.equal(await gear.getAttribute("aria-pressed"), "true");
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("switch and azan select save one camelCase key each and show the new value at once, also when saving fails", T, async () => {
    const s = await openPrayer({ fixtures: fixtures({ save_settings: { defer: true } }) });
    const { page } = s;
    try {
      await openPanel(page);
      const entryReads = (await calls(page, "get_settings")).length;
      const sw = page.getByRole("switch");
      await sw.click();
      assert.equal(await sw.getAttribute("aria-checked"), "true"); // before the back end answers
      assert.deepEqual(await calls(page, "save_settings"), [{ settings: { prayerNotificationsEnabled: true } }]);
      await settleAll(page, "save_settings", { value: null });
      await page.waitForFunction((n) => window.__fakeHost.calls.filter((c) => c.cmd === "get_settings").length === n + 1, entryReads);
      // The read-back answers the fixture (switch off): the page shows what the back end holds.
      await page.waitForFunction(() => document.querySelector('[role="switch"]').getAttribute("aria-checked") === "false");

      await page.evaluate(() => window.__fakeHost.setFixture("save_settings", { reject: "disk full" }));
      await page.getByRole("combobox", { name: "Select Azan" }).click();
      await page.getByRole("option", { name: "Madinah" }).click();
      await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.cmd === "save_settings").length === 2);
      assert.deepEqual((await calls(page, "save_settings"))[1], { settings: { selectedAzan: "Madinah" } });
      await page.waitForTimeout(300);
      assert.equal((await page.getByRole("combobox", { name: "Select Azan" }).textContent()).trim(), "Madinah");
      assert.equal((await calls(page, "get_settings")).length, entryReads + 1); // no reload after a failed save

      await page.getByRole("button", { name: "Test" }).click();
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "trigger_test_notification"));
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("the gear has the accent background while the panel is open, in both themes", T, async () => {
    // closed: the outline look (page background in the light theme, none in the dark one)
    const want = {
      light: { closed: "rgb(255, 255, 255)", open: "rgb(245, 245, 245)" },
      dark: { closed: "rgba(0, 0, 0, 0)", open: "rgb(38, 38, 38)" },
    };
    for (const [theme, colours] of Object.entries(want)) {
      const s = await openPrayer({ storage: { theme } });
      const { page } = s;
      try {
        const gear = page.getByRole("button", { name: "Notification settings" });
        const seen = async () => {
          await page.mouse.move(0, 400); // off the button: its hover colour is not the one asked about
          // the colour is animated (transition-all): wait until it rests
          return gear.evaluate(async (b) => {
            let last = "";
            for (let now = getComputedStyle(b).backgroundColor; now !== last; now = getComputedStyle(b).backgroundColor) {
              last = now;
              await new Promise((r) => setTimeout(r, 250));
            }
            return last;
          });
        };
        assert.equal(await seen(), colours.closed, theme);
        await gear.click();
        assert.equal(await seen(), colours.open, theme);
        await gear.click();
        assert.equal(await seen(), colours.closed, theme);
        assertQuiet(s);
      } finally {
        await s.close();
      }
    }
  });

  it("the switch is named by its row; Preview and Stop have one width and the select stays put", T, async () => {
    const s = await openPrayer({ fixtures: fixtures({ preview_azan: { defer: true } }) });
    const { page } = s;
    try {
      await openPanel(page);
      assert.equal(await page.getByRole("switch").count(), 1);
      const sw = page.getByRole("switch", { name: "Prayer Notifications", exact: true });
      assert.equal(await sw.count(), 1);
      assert.equal(
        await sw.evaluate((e) => document.getElementById(e.getAttribute("aria-describedby"))?.textContent),
        "Receive a notification and play azan at prayer times",
      );
      const boxes = () =>
        page.evaluate(() =>
          [previewButton(), document.querySelector('[aria-label="Select Azan"]')].map((e) => {
            const r = e.getBoundingClientRect();
            return [Math.round(r.left), Math.round(r.width)];
          }),
        );
      await page.evaluate(() => {
        window.previewButton = () => [...document.querySelectorAll("button")].find((b) => /^ (Preview|Stop)$/.test(b.textContent));
      });
      const idle = await boxes();
      // the longer label fits its box
      assert.ok(await page.evaluate(() => previewButton().scrollWidth <= previewButton().clientWidth));
      await previewButton(page).click();
      await page.getByRole("button", { name: "Stop" }).waitFor();
      const playing = await boxes();
      assert.deepEqual(playing, idle);
      await page.evaluate(() => window.__fakeHost.settle("preview_azan", { value: null }));
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("a failed azan list leaves the select without items", T, async () => {
    const s = await openPrayer({ fixtures: fixtures({ get_azan_list: { reject: "no list" } }) });
    const { page } = s;
    try {
      await openPanel(page);
      await page.getByRole("combobox", { name: "Select Azan" }).click();
      await page.getByRole("listbox").waitFor();
      assert.equal(await page.getByRole("option").count(), 0);
      assert.ok(warned(s, "Failed to load azan list:"));
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("without settings the gear flips but no panel opens", T, async () => {
    const s = await openPrayer({ fixtures: fixtures({ get_settings: { reject: "no state" } }) });
    const { page } = s;
    try {
      const gear = page.getByRole("button", { name: "Notification settings" });
      await gear.click();
      assert.equal(await gear.getAttribute("aria-pressed"), "true");
      await page.waitForTimeout(500);
      assert.equal(await page.getByRole("region", { name: "Azan & Notifications" }).count(), 0);
      assert.ok(warned(s, "Failed to load settings:"));
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });
});

describe("prayer times in a low window", () => {
  it("at 640 x 480 the page scrolls until Isha's row is whole, clear of the home button; at 1280 x 800 it stays put", T, async () => {
    const s = await openPrayer();
    const { page } = s;
    try {
      await page.locator('[data-prayer="Isha"]').waitFor();
      await page.setViewportSize({ width: 640, height: 480 });
      const isha = page.locator('[data-prayer="Isha"]');
      // the user's wheel, not a script, moves the page
      await page.mouse.move(320, 300);
      // 20 turns are 4,000 px, ten times what the page needs
      let whole = false;
      for (let turn = 0; turn < 20 && !whole; turn++) {
        await page.mouse.wheel(0, 200);
        whole = await page
          .waitForFunction(() => document.querySelector('[data-prayer="Isha"]').getBoundingClientRect().bottom <= innerHeight, null, {
            timeout: 1000,
          })
          .then(
            () => true,
            () => false,
          );
      }
      assert.ok(whole, "Isha's row cannot be scrolled into the window");
      const covered = await page.evaluate(() => {
        const home = document.querySelector('img[alt="vantorelle"][width="30"]').getBoundingClientRect();
        return [...document.querySelectorAll("[data-prayer]")]
          .filter((row) => {
            const icon = row.firstElementChild.getBoundingClientRect();
            return icon.left < home.right && home.left < icon.right && icon.top < home.bottom && home.top < icon.bottom;
          })
          .map((row) => row.dataset.prayer);
      });
      assert.deepEqual(covered, []);
      assert.ok(await isha.isVisible());

      await page.setViewportSize({ width: 1280, height: 800 });
      await page.waitForFunction(() => document.documentElement.style.overflow === "hidden");
      assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0);
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });
});
