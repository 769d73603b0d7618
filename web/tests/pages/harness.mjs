// Headless Chromium against the built export on loopback, with a recording fake of the host
// bridge installed before any page script runs.
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startServer } from "./server.mjs";

const webRoot = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const OUT_DIR = join(webRoot, "out");
const CHROMIUM = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";

const ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/**
 * Defines window.__vantorelle as the host would, recording every call in
 * window.__fakeHost.calls. Runs inside the page: it must stay self-contained.
 */
export function installFakeHost(options) {
  const calls = [];
  const listeners = new Map();
  const state = { maximized: Boolean(options && options.maximized) };
  const fixtures = (options && options.fixtures) || {};
  const deferred = [];

  function invoke(cmd, args) {
    calls.push({ cmd, args: args === undefined ? {} : args });
    switch (cmd) {
      case "plugin:window|is_maximized":
        return Promise.resolve(state.maximized);
      case "plugin:window|toggle_maximize":
        state.maximized = !state.maximized;
        return Promise.resolve(null);
      case "plugin:window|inner_size":
        return Promise.resolve({ width: 1280, height: 800 });
      default:
        break;
    }
    if (cmd.startsWith("plugin:")) return Promise.resolve(null);
    if (!(cmd in fixtures)) return Promise.reject(`Command ${cmd} not found`);
    const fx = fixtures[cmd];
    if (fx && typeof fx === "object" && "reject" in fx) return Promise.reject(fx.reject);
    // { defer: true }: the call waits until the test settles it with __fakeHost.settle.
    if (fx && typeof fx === "object" && fx.defer === true)
      return new Promise((resolve, reject) => deferred.push({ cmd, resolve, reject }));
    return Promise.resolve(JSON.parse(JSON.stringify(fx)));
  }

  function listen(event, cb) {
    return invoke("plugin:event|listen", { event }).then(() => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      const entry = { cb };
      listeners.get(event).add(entry);
      return () => {
        listeners.get(event).delete(entry);
        invoke("plugin:event|unlisten", { event });
      };
    });
  }

  const bridge = Object.freeze({
    invoke,
    listen,
    convertFileSrc: (path) => `http://127.0.0.1:9/secret/${encodeURIComponent(path)}`,
    openUrl: (url) => invoke("plugin:shell|open", { path: url }),
    window: Object.freeze({
      minimize: () => invoke("plugin:window|minimize"),
      toggleMaximize: () => invoke("plugin:window|toggle_maximize"),
      close: () => invoke("plugin:window|close"),
      isMaximized: () => invoke("plugin:window|is_maximized"),
      startDragging: () => invoke("plugin:window|start_dragging"),
      innerSize: () => invoke("plugin:window|inner_size"),
      onResized: (cb) => listen("window-resized", cb),
    }),
  });
  Object.defineProperty(window, "__vantorelle", { value: bridge, enumerable: false });
  Object.defineProperty(window, "__fakeHost", {
    value: {
      calls,
      listenerCount: (event) => (listeners.get(event) ? listeners.get(event).size : 0),
      setMaximized: (v) => {
        state.maximized = v;
      },
      emit: (event, payload) => {
        for (const { cb } of listeners.get(event) || []) cb(payload);
      },
      // Replaces a command's answer for later calls (same forms as the fixtures option).
      setFixture: (cmd, fx) => {
        fixtures[cmd] = fx;
      },
      pendingCount: (cmd) => deferred.filter((d) => d.cmd === cmd).length,
      // Settles the oldest deferred call of cmd: { value } resolves, { reject } rejects.
      settle: (cmd, outcome) => {
        const i = deferred.findIndex((d) => d.cmd === cmd);
        if (i < 0) throw new Error(`no deferred call of ${cmd}`);
        const [d] = deferred.splice(i, 1);
        if (outcome && "reject" in outcome) d.reject(outcome.reject);
        else d.resolve(outcome ? outcome.value : null);
      },
    },
    enumerable: false,
  });
}

export async function startHarness() {
  if (!existsSync(join(OUT_DIR, "index.html"))) throw new Error(`no export at ${OUT_DIR}: run "npm run build" first`);
  const server = await startServer(OUT_DIR);
  // launch() gives every run a fresh temporary profile (its own --user-data-dir).
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGS, timeout: 30_000 });

  /**
   * A fresh isolated context and page. host: false leaves the bridge out; colorScheme,
   * storage (local storage entries set before the first script), hostOptions, and routes
   * (extra request handlers installed before the first request) as needed.
   */
  async function open(path, { host = true, hostOptions = {}, colorScheme = "light", storage = {}, routes } = {}) {
    const context = await browser.newContext({ colorScheme, viewport: { width: 1280, height: 800 } });
    context.setDefaultTimeout(10_000);
    const blocked = [];
    await context.route("**/*", (route) => {
      const url = new URL(route.request().url());
      if (url.hostname === "127.0.0.1") return route.continue();
      blocked.push(url.href);
      return route.abort();
    });
    if (routes) await routes(context);
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    const messages = [];
    page.on("console", (m) => messages.push({ type: m.type(), text: m.text() }));
    if (Object.keys(storage).length) {
      await page.addInitScript((entries) => {
        if (sessionStorage.getItem("__seeded")) return;
        sessionStorage.setItem("__seeded", "1");
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      }, storage);
    }
    // Records the page transition that the first render starts once the page has hydrated.
    await page.addInitScript(() => {
      window.__firstTransition = "pending";
      new MutationObserver(() => {
        const on = !!document.querySelector("[data-page-loading]");
        if (on && window.__firstTransition === "pending") window.__firstTransition = "showing";
        else if (!on && window.__firstTransition === "showing") window.__firstTransition = "done";
      }).observe(document, { childList: true, subtree: true });
    });
    if (host) await page.addInitScript(installFakeHost, hostOptions);
    await page.goto(server.origin + path);
    return { page, context, blocked, errors, messages, close: () => context.close() };
  }

  return {
    origin: server.origin,
    open,
    async stop() {
      await browser.close();
      await server.close();
    },
  };
}

/** Host calls recorded so far, as "cmd" texts. */
export async function hostCalls(page) {
  return page.evaluate(() => window.__fakeHost.calls.map((c) => c.cmd));
}
