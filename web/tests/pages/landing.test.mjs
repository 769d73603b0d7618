import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { OUT_DIR, pageErrors, startHarness, firstRenderSettled } from "./harness.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});

const T = { timeout: 60_000 };
const SOURCE_URL = "https://github.com/vantorelle/vantorelle";
const WEBSITE_URL = "https://vantorelle.app";

/** Waits for the landing page after the first render's transition, entrance finished. */
async function landed(page) {
  await firstRenderSettled(page);
  await page.getByRole("button", { name: "Get Started" }).waitFor();
  await page.waitForFunction(() => {
    const row = document.querySelector("[data-link-row]")?.parentElement;
    return row && getComputedStyle(row).opacity === "1";
  });
}

async function openPalette(page) {
  await page.getByRole("button", { name: "Get Started" }).click();
  await page.getByPlaceholder("Search pages...").waitFor();
}

/** Visible entries and headings of the palette, in document order. */
const paletteView = (page) =>
  page.evaluate(() => ({
    headings: [...document.querySelectorAll("[cmdk-group]:not([hidden]) [cmdk-group-heading]")].map((e) => e.textContent),
    items: [...document.querySelectorAll("[cmdk-item]")].map((e) => e.textContent.trim()),
    selected: document.querySelector('[cmdk-item][data-selected="true"]')?.textContent.trim() ?? null,
    empty: document.querySelector("[cmdk-empty]")?.textContent ?? null,
  }));

const shellOpens = (page) => page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "plugin:shell|open").map((c) => c.args));

describe("landing page", () => {
  it("prerenders every block at its start offset, then rests above the centre with the scroll lock held", T, async () => {
    const html = readFileSync(join(OUT_DIR, "index.html"), "utf8");
    const starts = html.match(/style="opacity:[0-9.]+;transform:translateY\(100vh\)"/g) ?? [];
    assert.equal(starts.length, 4, "four blocks start one viewport lower");

    const s = await h.open("/");
    try {
      const { page } = s;
      await landed(page);
      const st = await page.evaluate(() => {
        const blocks = [...document.querySelector("main img[alt=Vantorelle]").closest("div.flex").children].slice(0, 4);
        return {
          offsets: blocks.map((b) => new DOMMatrix(getComputedStyle(b).transform).m42),
          body: document.body.style.overflow,
          html: [
            document.documentElement.style.overflow,
            document.documentElement.style.overscrollBehavior,
            document.documentElement.style.touchAction,
          ],
          gold: getComputedStyle(document.querySelector("main p span")).color,
          word: document.querySelector("main p").textContent,
        };
      });
      assert.deepEqual(st.offsets, [-100, -105, -110, -95]);
      assert.equal(st.body, "hidden");
      assert.deepEqual(st.html, ["hidden", "none", "none"]);
      assert.equal(st.gold, "rgb(181, 144, 67)");
      assert.equal(st.word, "Vantorelle");
      // the lock still holds a while later (nothing resets it behind the page's back)
      await page.waitForTimeout(700);
      assert.equal(await page.evaluate(() => document.documentElement.style.overflow), "hidden");
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });

  it("the link underline grows to the text's width on hover", T, async () => {
    const s = await h.open("/");
    try {
      const { page } = s;
      await landed(page);
      const line = page.locator("[data-link-row] button").first().locator("[data-underline]");
      assert.equal(await line.evaluate((e) => e.getBoundingClientRect().width), 0);
      await page.locator("[data-link-row] button").first().hover();
      await page.waitForFunction(() => {
        const l = document.querySelector("[data-link-row] [data-underline]");
        return Math.abs(l.getBoundingClientRect().width - l.parentElement.getBoundingClientRect().width) < 0.5;
      });
    } finally {
      await s.close();
    }
  });

  it("outside links go through plugin:shell|open only; a refused open leaves the page in place", T, async () => {
    const s = await h.open("/", { hostOptions: { fixtures: { "plugin:shell|open": { reject: "not allowed to open" } } } });
    try {
      const { page } = s;
      await landed(page);
      await page.getByRole("button", { name: "GitHub" }).click();
      await page.getByRole("button", { name: "Website" }).click();
      await openPalette(page);
      await page.keyboard.type("git");
      await page.keyboard.press("Enter");
      await page.getByPlaceholder("Search pages...").waitFor({ state: "detached" });
      await openPalette(page);
      await page.getByRole("option", { name: "Website" }).click();
      await page.getByPlaceholder("Search pages...").waitFor({ state: "detached" });
      await page.waitForTimeout(200);

      assert.deepEqual(await shellOpens(page), [{ path: SOURCE_URL }, { path: WEBSITE_URL }, { path: SOURCE_URL }, { path: WEBSITE_URL }]);
      assert.equal(new URL(page.url()).pathname, "/");
      assert.equal(await page.getByRole("dialog").count(), 0);
      assert.deepEqual(
        s.blocked.filter((u) => !u.startsWith("https://static-cdn.tarteel.ai/")),
        [],
      );
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });
});

describe("command palette", () => {
  it("filters by the typed text, hides empty groups, and shows only the empty text when nothing matches", T, async () => {
    const s = await h.open("/");
    try {
      const { page } = s;
      await landed(page);
      await openPalette(page);
      const all = await paletteView(page);
      assert.deepEqual(all.headings, ["Navigation", "Links"]);
      assert.deepEqual(all.items, ["Read", "Listen", "Prayer Times", "GitHub", "Settings", "Website"]);
      assert.equal(all.selected, "Read");
      assert.equal(all.empty, null);
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("placeholder")), "Search pages...");

      const cases = [
        ["set", ["Links"], ["Settings"]],
        ["d", ["Navigation"], ["Read"]],
        ["zzz", [], []],
        ["LISTEN", ["Navigation"], ["Listen"]],
      ];
      const input = page.getByPlaceholder("Search pages...");
      for (const [typed, headings, items] of cases) {
        await input.fill("");
        await input.pressSequentially(typed);
        const v = await paletteView(page);
        assert.deepEqual(v.headings, headings, typed);
        assert.deepEqual(v.items, items, typed);
        assert.equal(v.selected, items[0] ?? null, typed);
        assert.equal(v.empty, items.length ? null : "No results found.", typed);
      }
      // nothing matches: Enter chooses nothing
      await input.fill("zzz");
      await page.keyboard.press("Enter");
      await page.waitForTimeout(200);
      assert.equal(new URL(page.url()).pathname, "/");
      // d typed in the field did not switch the theme
      assert.equal(await page.evaluate(() => localStorage.getItem("theme")), null);
    } finally {
      await s.close();
    }
  });

  it("groups follow their best entry: the highlight and Enter go to the best match", T, async () => {
    const s = await h.open("/");
    try {
      const { page } = s;
      await landed(page);
      await openPalette(page);
      const input = page.getByPlaceholder("Search pages...");
      // typed text -> visible headings, entries in order, the highlighted entry
      const cases = [
        ["s", ["Links", "Navigation"], ["Settings", "Website", "Listen", "Prayer Times"]],
        ["se", ["Links", "Navigation"], ["Settings", "Website", "Listen"]],
        ["S", ["Links", "Navigation"], ["Settings", "Website", "Listen", "Prayer Times"]],
        ["g", ["Links"], ["GitHub", "Settings"]],
        ["si", ["Links"], ["Website", "Settings"]],
        ["t", ["Navigation", "Links"], ["Prayer Times", "Listen", "GitHub", "Settings", "Website"]],
        ["e", ["Navigation", "Links"], ["Read", "Listen", "Prayer Times", "Settings", "Website"]],
        ["w", ["Links"], ["Website"]],
        ["", ["Navigation", "Links"], ["Read", "Listen", "Prayer Times", "GitHub", "Settings", "Website"]],
      ];
      for (const [typed, headings, items] of cases) {
        await input.fill("");
        if (typed) await input.pressSequentially(typed);
        const v = await paletteView(page);
        assert.deepEqual([v.headings, v.items, v.selected], [headings, items, items[0]], JSON.stringify(typed));
      }
      // the highlighted entry is the one Enter chooses
      await input.fill("");
      await input.pressSequentially("se");
      await page.keyboard.press("Enter");
      await page.waitForURL((u) => u.pathname === "/settings");
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });

  it("the page's overrides of the palette's own look hold (computed styles)", T, async () => {
    const s = await h.open("/");
    try {
      const { page } = s;
      await landed(page);
      // the button's resting look, read before the click leaves the pointer hovering it
      const start = await page.evaluate(
        () =>
          [...document.querySelectorAll("main button")]
            .filter((e) => e.textContent.trim() === "Get Started")
            .map((e) => getComputedStyle(e))
            .map((cs) => [cs.backgroundColor, cs.color, cs.paddingLeft, cs.paddingTop])[0],
      );
      await openPalette(page);
      const px = (v) => Math.round(parseFloat(v));
      const st = await page.evaluate(() => {
        const cs = (e) => getComputedStyle(e);
        const [first, second] = document.querySelectorAll("[cmdk-group]");
        const heading = first.querySelector("[cmdk-group-heading]");
        const item = document.querySelector("[cmdk-item]");
        const side = (e) => [cs(e).paddingLeft, cs(e).paddingRight];
        return {
          group: side(first),
          groupTops: [cs(first).paddingTop, cs(second).paddingTop],
          heading: [...side(heading), cs(heading).fontWeight, cs(heading).color],
          muted: cs(document.documentElement).getPropertyValue("--muted-foreground").trim(),
          item: [...side(item), cs(item).paddingTop, cs(item).paddingBottom],
          input: cs(document.querySelector("[cmdk-input]")).height,
          dialog: cs(document.querySelector("[role=dialog]")).maxWidth,
        };
      });
      assert.deepEqual(st.group.map(px), [8, 8]);
      assert.deepEqual(st.groupTops.map(px), [6, 0]);
      assert.deepEqual(st.heading.slice(0, 2).map(px), [8, 8]);
      assert.equal(st.heading[2], "500");
      assert.equal(st.muted, "#737373");
      assert.equal(st.heading[3], "rgb(115, 115, 115)");
      assert.deepEqual(st.item.map(px), [8, 8, 12, 12]);
      assert.equal(px(st.input), 48);
      assert.equal(st.dialog, "576px");
      assert.deepEqual(start, ["rgb(181, 144, 67)", "rgb(255, 255, 255)", "24px", "8px"]);
    } finally {
      await s.close();
    }
  });

  it("keys: no wrap at either end, End and Home, Alt jumps groups; Escape discards the text", T, async () => {
    const s = await h.open("/");
    try {
      const { page } = s;
      await landed(page);
      await openPalette(page);
      const selected = async () => (await paletteView(page)).selected;
      const steps = [
        ["ArrowUp", "Read"],
        ["End", "Website"],
        ["ArrowDown", "Website"],
        ["Home", "Read"],
        ["Control+n", "Listen"],
        ["Control+p", "Read"],
        ["Alt+ArrowDown", "GitHub"],
        ["Alt+ArrowUp", "Read"],
      ];
      for (const [key, want] of steps) {
        await page.keyboard.press(key);
        assert.equal(await selected(), want, key);
      }
      await page.getByRole("option", { name: "Settings" }).hover();
      assert.equal(await selected(), "Settings");

      await page.keyboard.type("web");
      await page.keyboard.press("Escape");
      await page.getByPlaceholder("Search pages...").waitFor({ state: "detached" });
      await openPalette(page);
      assert.equal(await page.getByPlaceholder("Search pages...").inputValue(), "");
      assert.equal(await selected(), "Read");
    } finally {
      await s.close();
    }
  });

  it("Enter at once goes to /home replacing the entry; Settings adds one", T, async () => {
    const s = await h.open("/");
    try {
      const { page } = s;
      await landed(page);
      const before = await page.evaluate(() => history.length);
      await openPalette(page);
      await page.keyboard.press("Enter");
      await page.waitForURL((u) => u.pathname === "/home");
      assert.equal(await page.evaluate(() => history.length), before);

      await page.locator("[data-floating-logo]").click();
      await page.waitForURL((u) => u.pathname === "/");
      await landed(page);
      const atLanding = await page.evaluate(() => history.length);
      await openPalette(page);
      await page.getByRole("option", { name: "Settings" }).click();
      await page.waitForURL((u) => u.pathname === "/settings");
      assert.equal(await page.evaluate(() => history.length), atLanding + 1);
      await page.goBack();
      await page.waitForURL((u) => u.pathname === "/");
      await page.getByRole("button", { name: "Get Started" }).waitFor();
    } finally {
      await s.close();
    }
  });

  it("Prayer Times shows the white picture in the dark theme; the palette has no shortcut of its own", T, async () => {
    const s = await h.open("/", { colorScheme: "dark" });
    try {
      const { page } = s;
      await landed(page);
      await page.keyboard.press("Control+k");
      await page.keyboard.press("Meta+k");
      await page.waitForTimeout(150);
      assert.equal(await page.getByRole("dialog").count(), 0);
      await openPalette(page);
      assert.equal(await page.locator('[cmdk-item] img[alt="ptimes"]').getAttribute("src"), "/prayerwhite.png");
      // the laid-out width, not the drawn box: the dialog may still be scaling in
      const sizes = await page.evaluate(() =>
        [...document.querySelectorAll("[cmdk-item]")].map((i) =>
          Math.round(parseFloat(getComputedStyle(i.querySelector("img, svg")).width)),
        ),
      );
      assert.deepEqual(sizes, [24, 20, 24, 22, 22, 24]);
      await page.keyboard.press("Escape");
      await page.getByPlaceholder("Search pages...").waitFor({ state: "detached" });
      // with the palette closed the theme key works again
      await page.keyboard.press("d");
      await page.waitForFunction(() => document.documentElement.classList.contains("light"));
    } finally {
      await s.close();
    }
  });
});
