import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { DEFAULT_SETTINGS, assertQuiet, openSettled, warned } from "./app-pages.mjs";
import { startHarness } from "./harness.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});

const T = { timeout: 60_000 };
const DEFAULTS = DEFAULT_SETTINGS;
const STORED = {
  ...DEFAULTS,
  city: "Cairo",
  country: "Egypt",
  method: 5,
  theme: "light",
  reminders_enabled: true,
  reminder_minutes: 15,
  azan_volume: 0.55,
};
const fixtures = (over = {}) => ({
  get_settings: STORED,
  get_azan_list: ["Makkah", "Madinah", "Al-Aqsa"],
  get_config_path: "/home/u/.local/share/org.vantorelle.app/config.json",
  get_startup_setting: { enabled: false, supported: true },
  set_startup_setting: { enabled: true, supported: true },
  save_settings: null,
  reset_settings: DEFAULTS,
  open_config_folder: null,
  ...over,
});

const openSettings = ({ fixtures: fx, storage } = {}) =>
  openSettled(h, "/settings", { storage, hostOptions: { fixtures: fx ?? fixtures() } });

/** Waits (at most 30 s) until the page has shown n message boxes. */
async function dialogsShown(s, n) {
  for (const start = Date.now(); s.dialogs.length < n && Date.now() - start < 30_000;) await s.page.waitForTimeout(50);
}

const ready = (page) => page.getByRole("heading", { name: "Settings" }).waitFor();

const saves = (page) => page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "save_settings").map((c) => c.args.settings));
const count = (page, cmd) => page.evaluate((c) => window.__fakeHost.calls.filter((x) => x.cmd === c).length, cmd);
const card = (page, title) => page.getByRole("region", { name: title });

describe("location", () => {
  it("city then country within 500 ms make one save of both; leaving with a pending save sends it at once", T, async () => {
    const s = await openSettings();
    const { page } = s;
    try {
      await ready(page);
      const city = page.locator("#settings-city");
      const country = page.locator("#settings-country");
      assert.equal(await city.inputValue(), "Cairo");
      // Typed in the page, timed on its clock: the city, 200 ms later the country.
      const timing = await page.evaluate(async () => {
        const type = (id, text) => {
          const el = document.getElementById(id);
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, text);
          el.dispatchEvent(new Event("input", { bubbles: true }));
        };
        const saved = () => window.__fakeHost.calls.filter((c) => c.cmd === "save_settings").length;
        type("settings-city", "Alexandria");
        // 200 ms with the page's thread held: no timer can run early, however loaded the machine
        const held = performance.now();
        while (performance.now() - held < 200);
        const last = performance.now(); // the keystroke's event starts the timer
        type("settings-country", "Egypt (EG)");
        const early = saved();
        while (saved() === 0 && performance.now() - last < 5000) await new Promise((r) => setTimeout(r, 5));
        return { early, after: performance.now() - last };
      });
      assert.equal(timing.early, 0);
      assert.ok(timing.after >= 495, `saved ${timing.after} ms after the last keystroke`);
      await page.waitForTimeout(700);
      assert.deepEqual(await saves(page), [{ city: "Alexandria", country: "Egypt (EG)" }]);
      assert.equal(await country.inputValue(), "Egypt (EG)");

      // Typing again and leaving 100 ms later: the save goes out on leaving, not lost.
      await city.fill("AlexandriaX");
      await page.waitForTimeout(100);
      await page.evaluate(() => window.next.router.push("/home"));
      await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.cmd === "save_settings").length === 2);
      assert.deepEqual((await saves(page))[1], { city: "AlexandriaX", country: "Egypt (EG)" });
      await page.waitForTimeout(700);
      assert.equal((await saves(page)).length, 2);
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("leaving the minutes field while a city waits for its save keeps the typed city", T, async () => {
    const s = await openSettings();
    const { page } = s;
    try {
      await ready(page);
      // One task: the city typed, the minutes field entered and left (its read-back answers
      // the stored Cairo at once, well before the city's save is due).
      await page.evaluate(() => {
        const city = document.getElementById("settings-city");
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(city, "Alexandria");
        city.dispatchEvent(new Event("input", { bubbles: true }));
        document.getElementById("settings-minutes").focus();
        city.focus();
      });
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "save_settings"));
      await page.waitForTimeout(300);
      assert.deepEqual(await saves(page), [{ city: "Alexandria", country: "Egypt" }]);
      assert.equal(await page.locator("#settings-city").inputValue(), "Alexandria");
      assert.equal(await page.locator("#settings-minutes").inputValue(), "15");

      // A read-back that fails leaves the field as typed, and nothing goes unhandled.
      await page.evaluate(() => window.__fakeHost.setFixture("get_settings", { reject: "no state" }));
      await page.locator("#settings-minutes").fill("20");
      await page.locator("#settings-city").focus();
      await page.waitForTimeout(300);
      assert.equal(await page.locator("#settings-minutes").inputValue(), "20");
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("a failed location save warns and shows what the back end holds", T, async () => {
    const s = await openSettings({ fixtures: fixtures({ save_settings: { reject: "disk full" } }) });
    const { page } = s;
    try {
      await ready(page);
      await page.locator("#settings-city").fill("Paris");
      await page.waitForFunction(() => document.querySelector("#settings-city").value === "Cairo");
      assert.ok(warned(s, "Failed to save location:"));
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });
});

describe("controls", () => {
  it("method, switches, azan and volume save their camelCase key; labels follow", T, async () => {
    const s = await openSettings({ fixtures: fixtures({ get_settings: { ...STORED, method: 7, azan_volume: 0.53 } }) });
    const { page } = s;
    try {
      await ready(page);
      const method = page.getByRole("combobox", { name: "Calculation Method" });
      assert.equal((await method.textContent()).trim(), ""); // 7 is not offered
      const volume = page.getByTestId("volume-label");
      const slider = page.getByRole("slider", { name: "Azan Volume" });
      assert.equal(await volume.textContent(), "53%");
      assert.equal(await slider.getAttribute("aria-valuenow"), "53");

      await method.click();
      const options = await page.getByRole("option").allTextContents();
      assert.equal(options.length, 12);
      await page.getByRole("option", { name: "Gulf Region" }).click();
      await page.waitForTimeout(400);
      assert.equal((await method.textContent()).trim(), "Gulf Region");

      await card(page, "Quran Reader").getByRole("switch").first().click();
      await card(page, "Azan & Notifications").getByRole("switch").first().click();

      await page.getByRole("combobox", { name: "Azan Style" }).click();
      await page.getByRole("option", { name: "Madinah" }).click();
      await page.waitForTimeout(400);

      // One step right from 53 snaps to 60; from 55 to 60 as well; End gives 100.
      await slider.focus();
      await page.keyboard.press("ArrowRight");
      assert.equal(await volume.textContent(), "60%");
      await page.keyboard.press("ArrowLeft");
      await page.keyboard.press("Shift+ArrowLeft");
      await page.keyboard.press("End");
      assert.equal(await volume.textContent(), "100%");

      assert.deepEqual(await saves(page), [
        { method: 8 },
        { tajweedEnabled: true },
        { prayerNotificationsEnabled: true },
        { selectedAzan: "Madinah" },
        { azanVolume: 0.6 },
        { azanVolume: 0.55 },
        { azanVolume: 0.05 },
        { azanVolume: 1 },
      ]);
      assert.equal((await count(page, "get_settings")) > 0, true);
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("the volume label rounds, 0.55 reads 55%, and a drag reports every step", T, async () => {
    const s = await openSettings();
    const { page } = s;
    try {
      await ready(page);
      assert.equal(await page.getByTestId("volume-label").textContent(), "55%");
      const slider = page.getByRole("slider", { name: "Azan Volume" });
      await slider.scrollIntoViewIfNeeded();
      const box = await slider.boundingBox();
      await page.mouse.move(box.x + box.width * 0.55, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width * 0.8, box.y + box.height / 2, { steps: 12 });
      await page.mouse.up();
      const sent = (await saves(page)).map((x) => x.azanVolume);
      assert.ok(sent.length >= 4, `sent ${sent}`);
      assert.equal(sent.at(-1), 0.8);
      for (const v of sent) assert.equal(Math.round(v * 100) % 5, 0);
      assert.equal(await page.getByTestId("volume-label").textContent(), "80%");
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("reminder minutes: sent as typed, and on leaving the field the stored value shows", T, async () => {
    const s = await openSettings();
    const { page } = s;
    try {
      await ready(page);
      const minutes = page.locator("#settings-minutes");
      assert.equal(await minutes.inputValue(), "15");
      for (const [typed, sent] of [
        ["", 0],
        ["75", 75],
        ["-5", -5],
      ]) {
        await minutes.fill(typed);
        assert.deepEqual((await saves(page)).at(-1), { reminderMinutes: sent });
      }
      assert.equal(await minutes.inputValue(), "-5");
      // The back end skipped -5 and holds 15 (the fixture): the field shows it once left.
      const reads = await count(page, "get_settings");
      await page.locator("#settings-city").focus();
      await page.waitForFunction(() => document.querySelector("#settings-minutes").value === "15");
      assert.equal(await count(page, "get_settings"), reads + 1);

      // Switching reminders off hides the field.
      await page.getByRole("switch").nth(3).click();
      await minutes.waitFor({ state: "detached" });
      assert.deepEqual((await saves(page)).at(-1), { remindersEnabled: false });
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("every switch is named by its row's title and described by the line below it", T, async () => {
    const s = await openSettings();
    const { page } = s;
    try {
      await ready(page);
      await card(page, "Advanced").getByRole("switch").waitFor();
      const rows = [
        ["Tajweed", "Colored tajweed text"],
        ["Translations", "Show verse translations"],
        ["Prayer Notifications", "Alert and azan at prayer times"],
        ["Pre-prayer Reminders", "Remind me before prayer starts"],
        ["Launch at Startup", "Auto-start Vantorelle when you log in"],
      ];
      assert.equal(await page.getByRole("switch").count(), rows.length);
      for (const [name, line] of rows) {
        const sw = page.getByRole("switch", { name, exact: true });
        assert.equal(await sw.count(), 1, name);
        assert.equal(await sw.evaluate((e) => document.getElementById(e.getAttribute("aria-describedby"))?.textContent), line);
      }
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("the page's overrides of the shared components hold (computed styles)", T, async () => {
    const s = await openSettings();
    const { page } = s;
    try {
      await ready(page);
      const st = await page.evaluate(() => {
        const cs = (sel) => getComputedStyle(document.querySelector(sel));
        return {
          round: ['[aria-label="Open Folder"]', '[aria-label="More options"]'].map((q) => parseFloat(cs(q).borderTopLeftRadius) > 100),
          theme: cs('[aria-label="Theme"]').width,
        };
      });
      assert.deepEqual(st.round, [true, true]);
      assert.equal(st.theme, "120px");
      await page.getByRole("button", { name: "More options" }).click();
      await page.getByRole("menuitem", { name: "Reset to Defaults" }).click();
      const dialog = page.getByRole("dialog", { name: "Reset Settings" });
      assert.equal(await dialog.evaluate((e) => getComputedStyle(e).maxWidth), "384px");
      await page.keyboard.press("Escape");
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("theme select sets the front-end theme at once and saves it; with nothing stored it shows System", T, async () => {
    const s = await openSettings();
    const { page } = s;
    try {
      await ready(page);
      const theme = page.getByRole("combobox", { name: "Theme" });
      assert.equal((await theme.textContent()).trim(), "System");
      await theme.click();
      await page.getByRole("option", { name: "Dark" }).click();
      await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
      assert.equal(await page.evaluate(() => localStorage.getItem("theme")), "dark");
      assert.deepEqual(await saves(page), [{ theme: "dark" }]);
      // The D key switches the front end only; the select follows.
      await page.locator("h1").click();
      await page.keyboard.press("d");
      await page.waitForFunction(() => document.documentElement.classList.contains("light"));
      await page.waitForTimeout(100);
      assert.equal((await theme.textContent()).trim(), "Light");
      assert.equal((await saves(page)).length, 1);
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("a failed save warns and reloads what the back end holds", T, async () => {
    const s = await openSettings({ fixtures: fixtures({ save_settings: { reject: "disk full" } }) });
    const { page } = s;
    try {
      await ready(page);
      const sw = card(page, "Quran Reader").getByRole("switch").nth(1);
      await sw.click();
      await page.waitForFunction(() => document.querySelectorAll('[role="switch"]')[1].getAttribute("aria-checked") === "true");
      assert.ok(warned(s, "Failed to save setting:"));
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });
});

describe("advanced", () => {
  const openReset = async (page) => {
    await page.getByRole("button", { name: "More options" }).click();
    await page.getByRole("menuitem", { name: "Reset to Defaults" }).click();
    await page.getByRole("dialog", { name: "Reset Settings" }).waitFor();
  };

  it("reset: the dialog, then the defaults, the dark theme and the message box; Cancel and Escape close it", T, async () => {
    const s = await openSettings({ fixtures: fixtures({ reset_settings: { defer: true } }) });
    const { page } = s;
    try {
      await ready(page);
      const origin = await page.evaluate(() => performance.timeOrigin);
      assert.equal(await page.getByTestId("config-path").textContent(), "/home/u/.local/share/org.vantorelle.app/config.json");
      await openReset(page);
      assert.match(
        await page.getByRole("dialog").textContent(),
        /Are you sure you want to reset all settings to default\? This action cannot be undone\./,
      );
      assert.equal(await page.getByRole("dialog").getByRole("button", { name: "Close" }).count(), 0);
      await page.getByRole("button", { name: "Cancel" }).click();
      await page.getByRole("dialog").waitFor({ state: "detached" });
      await openReset(page);
      await page.keyboard.press("Escape");
      await page.getByRole("dialog").waitFor({ state: "detached" });

      await openReset(page);
      await page.getByRole("button", { name: "Reset" }).click();
      await page.getByRole("dialog").waitFor({ state: "detached" });
      // While the reset runs the menu item is disabled.
      await page.getByRole("button", { name: "More options" }).click();
      assert.equal(await page.getByRole("menuitem", { name: "Reset to Defaults" }).getAttribute("aria-disabled"), "true");
      await page.keyboard.press("Escape");
      await page.evaluate((d) => window.__fakeHost.settle("reset_settings", { value: d }), DEFAULTS);
      await page.waitForFunction(() => document.querySelector("#settings-city").value === "Dubai");
      await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
      await dialogsShown(s, 1);
      await page.waitForTimeout(200);
      assert.deepEqual(s.dialogs, [{ type: "alert", message: "Settings have been reset to default." }]);
      assert.equal(await page.getByTestId("volume-label").textContent(), "50%");
      // reminders off: the minutes field animates out
      await page.locator("#settings-minutes").waitFor({ state: "detached" });
      // read together, from the document the test started on: the startup row is read only with the
      // config path, on the page's entry, never again by the reset
      const reads = await page.evaluate(() => {
        const n = (c) => window.__fakeHost.calls.filter((x) => x.cmd === c).length;
        return { origin: performance.timeOrigin, startup: n("get_startup_setting"), path: n("get_config_path") };
      });
      assert.equal(reads.origin, origin, "the document was not replaced");
      assert.equal(reads.startup, reads.path);
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("failures of reset and open folder show their message boxes", T, async () => {
    const s = await openSettings({
      fixtures: fixtures({ reset_settings: { reject: "Permission denied" }, open_config_folder: { reject: "no opener" } }),
    });
    const { page } = s;
    try {
      await ready(page);
      await page.getByRole("button", { name: "Open Folder" }).click();
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "open_config_folder"));
      await openReset(page);
      await page.getByRole("button", { name: "Reset" }).click();
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "reset_settings"));
      await dialogsShown(s, 2);
      await page.waitForTimeout(300);
      assert.deepEqual(s.dialogs.map((d) => d.message).sort(), ["Failed to open folder.", "Failed to reset settings."]);
      assert.equal(await page.locator("#settings-city").inputValue(), "Cairo");
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("open folder waits disabled until the opener has answered", T, async () => {
    const s = await openSettings({ fixtures: fixtures({ open_config_folder: { held: true } }) });
    const { page } = s;
    const button = page.getByRole("button", { name: "Open Folder" });
    try {
      await ready(page);
      await button.click();
      await page.waitForFunction(() => window.__fakeHost.heldCount("open_config_folder") === 1);
      assert.equal(await button.isDisabled(), true);
      assert.equal(await button.getAttribute("aria-busy"), "true");
      await page.evaluate(() => window.__fakeHost.release("open_config_folder", null));
      await page.waitForFunction(() => !document.querySelector('[aria-label="Open Folder"]').disabled);
      assert.equal(await button.getAttribute("aria-busy"), "false");
      assert.equal(s.dialogs.length, 0);
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });

  it("launch at startup moves only after the answer and not at all on failure; hidden when unsupported", T, async () => {
    const s = await openSettings({ fixtures: fixtures({ set_startup_setting: { defer: true } }) });
    const { page } = s;
    try {
      await ready(page);
      const row = card(page, "Advanced");
      const sw = row.getByRole("switch");
      await sw.waitFor();
      await sw.click();
      assert.equal(await sw.getAttribute("aria-checked"), "false");
      assert.ok(await sw.isDisabled()); // busy while the answer is awaited
      await page.evaluate(() => window.__fakeHost.settle("set_startup_setting", { value: { enabled: true, supported: true } }));
      await page.waitForFunction(
        () => document.querySelector('[aria-label="Advanced"] [role="switch"]').getAttribute("aria-checked") === "true",
      );

      await sw.click();
      await page.evaluate(() => window.__fakeHost.settle("set_startup_setting", { reject: "Failed to open registry: denied" }));
      await page.waitForFunction(() => !document.querySelector('[aria-label="Advanced"] [role="switch"]').disabled);
      assert.equal(await sw.getAttribute("aria-checked"), "true");
      assert.deepEqual(
        await page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "set_startup_setting").map((c) => c.args)),
        [{ enabled: true }, { enabled: false }],
      );
      assert.ok(warned(s, "Failed to set startup setting:"));
      assertQuiet(s);
    } finally {
      await s.close();
    }
    for (const answer of [{ enabled: false, supported: false }, { reject: "boom" }]) {
      const u = await openSettings({ fixtures: fixtures({ get_startup_setting: answer }) });
      try {
        await ready(u.page);
        await u.page.waitForTimeout(300);
        assert.equal(await u.page.getByText("Launch at Startup").count(), 0);
        assertQuiet(u);
      } finally {
        await u.close();
      }
    }
  });

  it("until the settings arrive only the spinner shows; a failure keeps it", T, async () => {
    const s = await openSettings({ fixtures: fixtures({ get_settings: { reject: "no state" }, get_config_path: { reject: "x" } }) });
    const { page } = s;
    try {
      await page.locator("[data-settings-loading]").waitFor();
      await page.waitForTimeout(300);
      assert.equal(await page.getByRole("heading", { name: "Settings" }).count(), 0);
      assert.ok(warned(s, "Failed to load settings:"));
      assertQuiet(s);
    } finally {
      await s.close();
    }
  });
});
