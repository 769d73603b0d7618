import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { OUT_DIR, hostCalls, startHarness, firstRenderSettled } from "./harness.mjs";
import { readerFixtures } from "./reader-fixtures.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});

const T = { timeout: 30_000 };
const spinner = (page) => page.locator("[data-page-loading]");
const themeState = (page) =>
  page.evaluate(() => {
    const root = document.documentElement;
    const metas = document.querySelectorAll('meta[name="theme-color"]');
    return {
      classes: ["light", "dark"].filter((c) => root.classList.contains(c)),
      colorScheme: root.style.colorScheme,
      stored: localStorage.getItem("theme"),
      meta: [...metas].map((m) => m.getAttribute("content")),
      background: getComputedStyle(root).getPropertyValue("--background").trim(),
      titleBar: getComputedStyle(document.querySelector("header")).backgroundColor,
    };
  });

/** Waits until the page area shows its content after the route spinner. */
async function settled(page) {
  // The prerendered content is there before hydration; the first render's transition comes after.
  await firstRenderSettled(page);
  // (an empty chapter grid has no size, hence attached rather than visible)
  await page.locator("main h1, main p, main [data-chapter-grid]").first().waitFor({ state: "attached" });
}

/** From the landing page to the chapter grid as a user goes: "Get Started", then "Read". */
async function toHome(page) {
  await page.getByRole("button", { name: "Get Started" }).click();
  await page.getByRole("option", { name: "Read" }).click();
}

const grid = (page) => ({ waitFor: () => page.locator("main [data-chapter-grid]").waitFor({ state: "attached" }) });
const landing = (page) => page.getByRole("button", { name: "Get Started" });

describe("title bar", () => {
  it("shows the three buttons once the bridge has loaded; each calls its window operation", T, async () => {
    const s = await h.open("/home");
    try {
      const { page } = s;
      await page.getByRole("button", { name: "Minimize" }).waitFor();
      await page.waitForFunction(() => window.__fakeHost.listenerCount("window-resized") === 1);
      const names = await page.locator("header button").evaluateAll((bs) => bs.map((b) => b.getAttribute("aria-label")));
      assert.deepEqual(names, ["Minimize", "Maximize", "Close"]);

      await page.getByRole("button", { name: "Minimize" }).click();
      await page.getByRole("button", { name: "Maximize" }).click();
      await page.getByRole("button", { name: "Close" }).click();
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "plugin:window|close"));
      const calls = (await hostCalls(page)).filter((c) => /minimize|toggle_maximize|close/.test(c));
      assert.deepEqual(calls, ["plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|close"]);
      assert.ok((await hostCalls(page)).includes("plugin:window|is_maximized"));
      // the shell's one subscription (the chapter grid of /home listens to its own event)
      assert.deepEqual(
        await page.evaluate(() =>
          window.__fakeHost.calls
            .filter((c) => c.cmd === "plugin:event|listen" && c.args.event !== "chapter-audio-download-progress")
            .map((c) => c.args),
        ),
        [{ event: "window-resized" }],
      );
    } finally {
      await s.close();
    }
  });

  it("a resize event after maximising flips the middle button to Restore without a click", T, async () => {
    const s = await h.open("/home");
    try {
      const { page } = s;
      const middle = page.locator("header button").nth(1);
      await page.waitForFunction(() => window.__fakeHost.listenerCount("window-resized") === 1);
      assert.equal(await middle.getAttribute("aria-label"), "Maximize");
      assert.match(await middle.locator("svg").getAttribute("class"), /lucide-copy/);

      await page.evaluate(() => {
        window.__fakeHost.setMaximized(true);
        window.__fakeHost.emit("window-resized", { width: 1920, height: 1080 });
      });
      await page.getByRole("button", { name: "Restore" }).waitFor();
      assert.match(await middle.locator("svg").getAttribute("class"), /lucide-square/);

      await page.evaluate(() => {
        window.__fakeHost.setMaximized(false);
        window.__fakeHost.emit("window-resized", { width: 1280, height: 800 });
      });
      await page.getByRole("button", { name: "Maximize" }).waitFor();
    } finally {
      await s.close();
    }
  });

  it("starts as Restore when the window is already maximised", T, async () => {
    const s = await h.open("/settings", { hostOptions: { maximized: true } });
    try {
      await s.page.getByRole("button", { name: "Restore" }).waitFor();
    } finally {
      await s.close();
    }
  });

  it("without the host bridge the buttons never appear; the bar and its drag region stay", T, async () => {
    const s = await h.open("/home", { host: false });
    try {
      const { page } = s;
      await settled(page);
      assert.equal(await page.locator("header button").count(), 0);
      const drag = page.locator("header [data-drag-region]");
      assert.equal(await drag.count(), 1);
      assert.equal(await drag.locator("button").count(), 0);
      assert.equal((await drag.textContent()).trim(), "vantorelle");
      const img = await drag
        .locator("img")
        .evaluate((i) => ({ w: i.getBoundingClientRect().width, alt: i.alt, src: i.getAttribute("src") }));
      assert.deepEqual(img, { w: 20, alt: "logo", src: "/icon.ico" });
    } finally {
      await s.close();
    }
  });
});

describe("theme", () => {
  it("a stored choice wins over the system; light leaves the title bar without a background", T, async () => {
    const s = await h.open("/home", { colorScheme: "dark", storage: { theme: "light" } });
    try {
      await settled(s.page);
      const st = await themeState(s.page);
      assert.deepEqual(st.classes, ["light"]);
      assert.equal(st.colorScheme, "light");
      assert.deepEqual(st.meta, ["#ffffff", "#181818"]);
      assert.equal(st.background, "#fff");
      assert.equal(st.titleBar, "rgba(0, 0, 0, 0)");
    } finally {
      await s.close();
    }
  });

  it("no stored choice follows the system; dark colours the meta and the title bar", T, async () => {
    const s = await h.open("/home", { colorScheme: "dark" });
    try {
      await settled(s.page);
      const st = await themeState(s.page);
      assert.deepEqual(st.classes, ["dark"]);
      assert.equal(st.colorScheme, "dark");
      assert.equal(st.stored, null);
      assert.deepEqual(st.meta, ["#181818", "#181818"]);
      assert.equal(st.background, "#111");
      assert.equal(st.titleBar, "rgb(17, 17, 17)");
    } finally {
      await s.close();
    }
  });

  it("d switches and stores; Ctrl+d, a held-down repeat and d in a text field do nothing", T, async () => {
    const s = await h.open("/home", { colorScheme: "dark" });
    try {
      const { page } = s;
      await settled(page);
      await page.keyboard.down("d");
      await page.waitForFunction(() => document.documentElement.classList.contains("light"));
      await page.keyboard.down("d"); // auto-repeat of the held key
      await page.keyboard.up("d");
      let st = await themeState(page);
      assert.deepEqual(st.classes, ["light"]);
      assert.equal(st.stored, "light");
      assert.deepEqual(st.meta, ["#ffffff", "#181818"]);
      assert.equal(st.background, "#fff");

      await page.keyboard.press("Control+d");
      await page.evaluate(() => {
        const input = document.createElement("input");
        input.id = "probe";
        document.querySelector("main").append(input);
      });
      await page.locator("#probe").pressSequentially("dD");
      await page.waitForTimeout(100);
      st = await themeState(page);
      assert.deepEqual(st.classes, ["light"]);
      assert.equal(st.stored, "light");

      await page.locator("#probe").blur();
      await page.keyboard.press("Shift+D");
      await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
      st = await themeState(page);
      assert.equal(st.stored, "dark");
      assert.equal(st.titleBar, "rgb(17, 17, 17)");
    } finally {
      await s.close();
    }
  });

  it("the dark theme's colour stays on the first theme-color meta across client navigation", T, async () => {
    const s = await h.open("/", { colorScheme: "dark" });
    try {
      const { page } = s;
      const metas = () => page.evaluate(() => [...document.querySelectorAll('meta[name="theme-color"]')].map((m) => m.content));
      await settled(page);
      assert.deepEqual(await metas(), ["#181818", "#181818"]);
      await toHome(page);
      await grid(page).waitFor();
      await page.waitForFunction(() => document.querySelector('meta[name="theme-color"]').content === "#181818");
      await page.waitForTimeout(300);
      assert.deepEqual(await metas(), ["#181818", "#181818"]);
      await page.keyboard.press("d");
      await page.waitForFunction(() => document.querySelector('meta[name="theme-color"]').content === "#ffffff");
      await page.locator("[data-floating-logo]").click();
      await landing(page).waitFor();
      await page.waitForTimeout(300);
      assert.deepEqual(await metas(), ["#ffffff", "#181818"]);
    } finally {
      await s.close();
    }
  });

  it("the stored choice applies before the first paint of a reload", T, async () => {
    const s = await h.open("/home", { colorScheme: "light", storage: { theme: "dark" } });
    try {
      const { page } = s;
      await settled(page);
      // Read the class from a script placed right after the blocking one in the body.
      const html = readFileSync(join(OUT_DIR, "home.html"), "utf8");
      const body = html.slice(html.indexOf("<body>"));
      const scriptAt = body.indexOf("<script>((");
      assert.ok(scriptAt >= 0 && scriptAt < body.indexOf("<header"), "the theme script comes before the title bar");
      assert.ok(body.indexOf("data-floating-logo") < scriptAt, "the floating button comes first");
      assert.deepEqual((await themeState(page)).classes, ["dark"]);
    } finally {
      await s.close();
    }
  });
});

describe("page transition", () => {
  const lockState = (page) =>
    page.evaluate(() => ({
      html: document.documentElement.style.overflow,
      body: [document.body.style.overflow, document.body.style.position, document.body.style.width],
    }));

  it("a route change shows the spinner and locks scrolling for 600 ms, then the page enters", T, async () => {
    const s = await h.open("/");
    try {
      const { page } = s;
      await settled(page);
      // the landing page holds its own scroll lock
      assert.deepEqual(await lockState(page), { html: "hidden", body: ["hidden", "", ""] });
      await page.evaluate(() => {
        window.__t = {};
        new MutationObserver(() => {
          const on = !!document.querySelector("[data-page-loading]");
          if (on && !window.__t.on) {
            window.__t.on = performance.now();
            // read in the commit that drew the spinner: a later read on a busy machine may come after its 600 ms
            const body = document.body.style;
            window.__t.lock = { html: document.documentElement.style.overflow, body: [body.overflow, body.position, body.width] };
          }
          if (!on && window.__t.on && !window.__t.off) window.__t.off = performance.now();
        }).observe(document.body, { childList: true, subtree: true });
        // the router commits the new path with one of these; the spinner's 600 ms start after it
        for (const name of ["pushState", "replaceState"]) {
          const real = history[name].bind(history);
          history[name] = (...args) => {
            if (!window.__t.path) window.__t.path = performance.now();
            return real(...args);
          };
        }
      });
      await toHome(page);
      await spinner(page).waitFor();
      await grid(page).waitFor();
      assert.deepEqual(await lockState(page), { html: "", body: ["", "", ""] });
      const t = await page.evaluate(() => window.__t);
      assert.deepEqual(t.lock, { html: "hidden", body: ["hidden", "fixed", "100%"] });
      // On a loaded machine the spinner may be drawn late, but it never leaves before 600 ms
      // have passed since the path changed, and it does leave.
      assert.ok(t.path <= t.on, "the spinner follows the path change");
      assert.ok(t.off - t.path >= 590, `spinner left ${t.off - t.path} ms after the path changed`);
      assert.ok(t.off - t.path < 10_000, `spinner left ${t.off - t.path} ms after the path changed`);
      assert.equal(new URL(page.url()).pathname, "/home");
    } finally {
      await s.close();
    }
  });

  it("the new page is first put in the document after its spinner, never before it", T, async () => {
    const s = await h.open("/");
    try {
      const { page } = s;
      await settled(page);
      await page.evaluate(() => {
        window.__seen = [];
        const has = (nodes, sel) => [...nodes].some((n) => n.nodeType === 1 && (n.matches(sel) || n.querySelector(sel)));
        new MutationObserver((records) => {
          for (const r of records) {
            if (has(r.addedNodes, "[data-page-loading]")) window.__seen.push("spinner");
            if (has(r.addedNodes, "[data-chapter-grid]")) window.__seen.push("grid");
          }
        }).observe(document.body, { childList: true, subtree: true });
      });
      await toHome(page);
      await grid(page).waitFor();
      const seen = await page.evaluate(() => window.__seen);
      assert.deepEqual(seen, ["spinner", "grid"]);
    } finally {
      await s.close();
    }
  });

  it("two path changes 300 ms apart keep the spinner until 600 ms after the second", T, async () => {
    const s = await h.open("/home");
    try {
      const { page } = s;
      await settled(page);
      await page.evaluate(() => {
        window.__t = {};
        new MutationObserver(() => {
          const loading = document.querySelector("[data-page-loading]");
          if (loading) window.__t.on ??= performance.now();
          if (!loading && window.__t.second && !window.__t.off) window.__t.off = performance.now();
        }).observe(document.body, { childList: true, subtree: true });
      });
      // Both changes come from the page's own timer, so a slow test cannot stretch the gap.
      await page.evaluate(() => {
        document.querySelector("[data-floating-logo]").click(); // push "/"
        setTimeout(() => {
          window.__t.second = performance.now();
          history.back(); // back to /home
        }, 300);
      });
      // seen by the observer: on a slow machine the spinner may come and go between two looks
      await page.waitForFunction(() => window.__t.on !== undefined);
      await page.waitForFunction(() => window.__t.second !== undefined);
      await grid(page).waitFor();
      const t = await page.evaluate(() => window.__t);
      assert.ok(t.off - t.second >= 550, `spinner ended ${t.off - t.second} ms after the second change`);
    } finally {
      await s.close();
    }
  });

  it("a change of the query alone does not restart the spinner", T, async () => {
    const s = await h.open("/surah/2", { hostOptions: { fixtures: readerFixtures() } });
    try {
      const { page } = s;
      await page.getByRole("heading", { name: "2. Al-Baqarah" }).waitFor({ timeout: 30_000 });
      await page.evaluate(() => {
        window.__spun = false;
        new MutationObserver(() => {
          if (document.querySelector("[data-page-loading]")) window.__spun = true;
        }).observe(document.body, { childList: true, subtree: true });
        history.pushState(null, "", "/surah/2?verse=2:5");
      });
      await page.waitForFunction(() => location.search === "?verse=2:5");
      await page.waitForTimeout(200);
      assert.equal(await page.evaluate(() => window.__spun), false);
    } finally {
      await s.close();
    }
  });
});

describe("floating home button", () => {
  it("is absent on / and slides in after navigating to /home; a click goes back to / with a new entry", T, async () => {
    const s = await h.open("/");
    try {
      const { page } = s;
      await settled(page);
      assert.equal(await page.locator("[data-floating-logo]").count(), 0);
      assert.ok(!readFileSync(join(OUT_DIR, "index.html"), "utf8").includes("data-floating-logo"));

      await toHome(page);
      const logo = page.locator("[data-floating-logo]");
      await logo.waitFor();
      // resting place once the slide-in has ended: 20 px from the left, 16 px above the bottom
      await page.waitForFunction(() => {
        const r = document.querySelector("[data-floating-logo]").getBoundingClientRect();
        return Math.round(r.left) === 20 && Math.round(innerHeight - r.bottom) === 16;
      });
      await logo.hover();
      await page.getByRole("tooltip").filter({ hasText: "Home" }).waitFor();

      const before = await page.evaluate(() => history.length);
      await grid(page).waitFor();
      await logo.click();
      await page.waitForURL((u) => u.pathname === "/");
      await landing(page).waitFor();
      assert.equal(await page.evaluate(() => history.length), before + 1);
      assert.equal(await page.locator("[data-floating-logo]").count(), 0);
    } finally {
      await s.close();
    }
  });
});

describe("not-found and error views", () => {
  it("document heads preload the Latin fonts first, then the remote font, which the layout repeats", T, async () => {
    const remote = "https://static-cdn.tarteel.ai/qul/fonts/surah-names/v4/surah-name-v4.ttf";
    const latin = ["/fonts/inter-latin-wght-normal.woff2", "/fonts/geist-mono-latin-wght-normal.woff2"];
    const fontPreloads = (file) => {
      const html = readFileSync(join(OUT_DIR, file), "utf8");
      const head = html.slice(0, html.indexOf("</head>"));
      return [...head.matchAll(/<link rel="preload" href="([^"]+)" as="font"/g)].map((m) => m[1]);
    };
    // (a page may add preloads of its own between the two, as the reader does for its face)
    for (const file of ["index.html", "home.html", "ptimes.html", "settings.html", "surah/1.html"]) {
      const links = fontPreloads(file);
      assert.deepEqual([...links.slice(0, 3), links.at(-1)], [...latin, remote, remote], file);
      assert.equal(links.filter((l) => l === remote).length, 2, file);
    }
    for (const file of ["404.html", "_not-found.html"]) assert.deepEqual(fontPreloads(file), [remote, remote], file);
  });

  it("the not-found document shows its texts, leaves out the Latin preloads and goes home replacing the entry", T, async () => {
    const html = readFileSync(join(OUT_DIR, "404.html"), "utf8");
    assert.equal(readFileSync(join(OUT_DIR, "_not-found.html"), "utf8"), html);
    assert.ok(html.includes('<meta name="robots" content="noindex"/>'));
    assert.ok(!html.includes("inter-latin-wght-normal.woff2"));
    assert.ok(readFileSync(join(OUT_DIR, "home.html"), "utf8").includes("inter-latin-wght-normal.woff2"));

    const s = await h.open("/404.html");
    try {
      const { page } = s;
      await page.getByRole("heading", { name: "How'd you get here?" }).waitFor();
      await page.getByText("jokes aside, here go back home brother you need it").waitFor();
      await page.getByText("i still don't know how you got here").waitFor();
      const before = await page.evaluate(() => history.length);
      await page.getByRole("button", { name: "Go home" }).click();
      await page.waitForURL((u) => u.pathname === "/");
      await landing(page).waitFor();
      assert.equal(await page.evaluate(() => history.length), before);
    } finally {
      await s.close();
    }
  });

  it("a page that fails to render shows the error view inside the shell", T, async () => {
    // The /home payload, altered so that its page element names a client module the build
    // does not have: rendering it throws inside the page area.
    const payload = readFileSync(join(OUT_DIR, "home.txt"), "utf8");
    assert.ok(payload.includes('["$","section",null,'));
    const broken = 'fff:I[999999,[],"Missing"]\n' + payload.replace('["$","section",null,', '["$","$Lfff",null,');
    const isHomePayload = (u) => u.pathname === "/home.txt";
    const s = await h.open("/", {
      routes: (context) => context.route(isHomePayload, (route) => route.fulfill({ status: 200, contentType: "text/plain", body: broken })),
    });
    try {
      const { page } = s;
      await settled(page);
      const consoleErrors = [];
      page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
      await toHome(page);
      await page.getByRole("heading", { name: "Something went wrong" }).waitFor();
      const message = await page.locator("main p").first().textContent();
      assert.match(message, /^".+"$/);
      await page.getByText("Provide this error to the dev.").waitFor();
      await page.getByRole("button", { name: "Try again" }).waitFor();
      assert.ok(
        consoleErrors.some((e) => e.includes(message.slice(1, -1))),
        consoleErrors.join("\n"),
      );
      // the shell stays usable
      await page.getByRole("button", { name: "Minimize" }).waitFor();
      await page.locator("[data-floating-logo]").click();
      await landing(page).waitFor();
    } finally {
      await s.close();
    }
  });
});

describe("routes", () => {
  it("a chapter document has an empty page area; the reader renders in the window", T, async () => {
    const html = readFileSync(join(OUT_DIR, "surah", "2.html"), "utf8");
    assert.ok(!html.includes("Surah 2"));
    assert.ok(!html.includes("data-verse"));
    const s = await h.open("/surah/2", { hostOptions: { fixtures: readerFixtures() } });
    try {
      await s.page.getByRole("heading", { name: "2. Al-Baqarah" }).waitFor({ timeout: 30_000 });
      await s.page.locator('[id="2:286"] [data-word-position]').first().waitFor({ timeout: 30_000 });
      assert.deepEqual(s.errors, []);
      assert.ok(
        s.blocked.every((u) => u.startsWith("https://static-cdn.tarteel.ai/")),
        s.blocked.join(),
      );
    } finally {
      await s.close();
    }
  });

  it("client navigation loads the route payloads from the same origin", T, async () => {
    const s = await h.open("/");
    try {
      const { page } = s;
      const requested = [];
      page.on("request", (r) => requested.push(new URL(r.url()).pathname));
      await settled(page);
      await toHome(page);
      await grid(page).waitFor();
      assert.ok(
        requested.some((p) => p === "/home.txt"),
        requested.join(" "),
      );
      assert.ok(!requested.includes("/home.html"));
    } finally {
      await s.close();
    }
  });
});

describe("styles", () => {
  it("colours tajweed rules, leaves unknown ones alone and fits a three-digit verse number in the ornament", T, async () => {
    const s = await h.open("/home", { colorScheme: "dark" });
    try {
      const { page } = s;
      await settled(page);
      const st = await page.evaluate(() => {
        const box = document.createElement("p");
        box.style.color = "rgb(1, 2, 3)";
        box.innerHTML =
          '<tajweed class="ghunnah">a</tajweed><tajweed class="madda_necessary">b</tajweed>' +
          '<tajweed class="not_a_rule">c</tajweed><span class="end">٢٥٥</span><span class="surah-icon">surah002</span>';
        document.querySelector("main").append(box);
        const [g, m, u] = box.querySelectorAll("tajweed");
        const end = box.querySelector("span.end");
        const r = end.getBoundingClientRect();
        const before = getComputedStyle(end, "::before");
        return {
          ghunnah: getComputedStyle(g).color,
          madda: getComputedStyle(m).color,
          unknown: getComputedStyle(u).color,
          end: {
            w: Math.round(r.width * 10) / 10,
            h: Math.round(r.height * 10) / 10,
            fits: end.scrollWidth <= Math.ceil(r.width),
            color: getComputedStyle(end).color,
          },
          ornament: { content: before.content, color: before.color, position: before.position },
          surahFont: getComputedStyle(box.querySelector(".surah-icon")).fontFamily,
          rootFont: getComputedStyle(document.documentElement).fontFamily,
          stacks: ["--font-sans", "--font-mono"].map((v) =>
            getComputedStyle(document.documentElement).getPropertyValue(v).replace(/\s+/g, ""),
          ),
        };
      });
      assert.equal(st.ghunnah, "rgb(255, 126, 30)");
      assert.equal(st.madda, "rgb(0, 14, 188)");
      assert.equal(st.unknown, "rgb(1, 2, 3)");
      assert.deepEqual(st.end, { w: 25.6, h: 25.6, fits: true, color: "rgb(181, 144, 67)" });
      assert.deepEqual(st.ornament, { content: '"۝"', color: "rgb(181, 144, 67)", position: "absolute" });
      assert.equal(st.surahFont, "surah-name-v4-icon");
      assert.equal(st.rootFont, 'Inter, "Inter Fallback"');
      assert.deepEqual(st.stacks, ['"Inter","InterFallback"', '"GeistMono","GeistMonoFallback"']);
    } finally {
      await s.close();
    }
  });

  it("serves the pictures the shell uses", T, async () => {
    const s = await h.open("/home", { host: false });
    try {
      const sizes = await s.page.evaluate(async () => {
        const out = {};
        for (const src of ["/icon.ico", "/quran.png", "/prayer.png", "/prayerwhite.png"]) {
          const img = new Image();
          img.src = src;
          await img.decode();
          out[src] = [img.naturalWidth, img.naturalHeight];
        }
        return out;
      });
      assert.deepEqual(sizes, {
        "/icon.ico": [256, 256],
        // the palette's pictures, shown at 24 px: three times that for dense screens
        "/quran.png": [72, 72],
        "/prayer.png": [72, 72],
        "/prayerwhite.png": [72, 72],
      });
    } finally {
      await s.close();
    }
  });
});
