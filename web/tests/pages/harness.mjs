// Every test and hook gets TEST_TIMEOUT_MS of its own (more if it asks): the runner maps "node:test" to this module.
// Headless Chromium against the built export on loopback, with a recording fake of the host
// bridge installed before any page script runs.
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import * as nodeTest from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startServer } from "./server.mjs";

export * from "node:test";

/** Per-test and per-hook bound, generous so that it holds on a loaded 2-core machine (tests of the runner lower it). */
export const TEST_TIMEOUT_MS = Number(process.env.VT_PAGE_TEST_TIMEOUT_MS) || 180_000;

const bound = (options) => ({ ...options, timeout: Math.max(options?.timeout ?? 0, TEST_TIMEOUT_MS) });

// (name?, options?, fn?) as node:test takes them, with the bound in the options.
function withBound(args) {
  const out = [...args];
  const at = typeof out[0] === "string" ? 1 : 0;
  if (out[at] && typeof out[at] === "object") out[at] = bound(out[at]);
  else out.splice(at, 0, bound());
  return out;
}

function boundedTest(fn) {
  const wrapped = (...args) => fn(...withBound(args));
  for (const variant of ["skip", "todo", "only"]) wrapped[variant] = (...args) => fn[variant](...withBound(args));
  return wrapped;
}

const boundedHook = (hook) => (fn, options) => hook(fn, bound(options));

// Suites are not bounded as a whole; each of their tests and hooks is.
export const test = boundedTest(nodeTest.test);
export const it = boundedTest(nodeTest.it);
export const before = boundedHook(nodeTest.before);
export const after = boundedHook(nodeTest.after);
export const beforeEach = boundedHook(nodeTest.beforeEach);
export const afterEach = boundedHook(nodeTest.afterEach);
export default test;

/**
 * Waits until the first render's page transition has come and gone (or none came within 5 s of
 * the document's start) and no route spinner shows: the page has hydrated and stands.
 */
export async function firstRenderSettled(page, options) {
  await page.waitForFunction(
    () =>
      (window.__firstTransition === "done" || (window.__firstTransition === "pending" && performance.now() > 5000)) &&
      !document.querySelector("[data-page-loading]"),
    null,
    options,
  );
}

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
  // The host's web view lets pages start media without a gesture; so does this browser.
  "--autoplay-policy=no-user-gesture-required",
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
  // {event: payload}: what a new listener of event hears at once, after the answer that registers it.
  const standing = (options && options.standing) || {};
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
    if (cmd.startsWith("plugin:") && !(cmd in fixtures)) return Promise.resolve(null);
    if (!(cmd in fixtures)) return Promise.reject(`Command ${cmd} not found`);
    return answer(cmd, fixtures[cmd], args);
  }

  // A fixture is the answer itself, {reject}, {byArgs: {argsJSON: fixture}, otherwise},
  // {delayMs, then: fixture}, or {held: true}: answered by __fakeHost.release(cmd, fixture).
  const held = [];
  function answer(cmd, fx, args) {
    if (fx && typeof fx === "object" && !Array.isArray(fx)) {
      if ("reject" in fx) return Promise.reject(fx.reject);
      if ("byArgs" in fx) {
        const key = JSON.stringify(args === undefined ? {} : args);
        if (key in fx.byArgs) return answer(cmd, fx.byArgs[key], args);
        if ("otherwise" in fx) return answer(cmd, fx.otherwise, args);
        return Promise.reject(`Command ${cmd} not found`);
      }
      if ("delayMs" in fx) return new Promise((r) => setTimeout(r, fx.delayMs)).then(() => answer(cmd, fx.then, args));
      if ("defer" in fx) {
        // answered later by the test through window.__fakeHost.settle(cmd, outcome)
        return new Promise((resolve, reject) => deferred.push({ cmd, args, resolve, reject }));
      }
      if (fx.held === true) return new Promise((resolve) => held.push({ cmd, args, resolve }));
    }
    return Promise.resolve(JSON.parse(JSON.stringify(fx)));
  }

  function listen(event, cb) {
    return invoke("plugin:event|listen", { event }).then(() => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      const entry = { cb };
      listeners.get(event).add(entry);
      if (event in standing) setTimeout(() => listeners.get(event).has(entry) && cb(standing[event]));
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
      heldCount: (cmd) => held.filter((h) => h.cmd === cmd).length,
      release: (cmd, fx) => {
        const i = held.findIndex((h) => h.cmd === cmd);
        if (i < 0) return false;
        const [h] = held.splice(i, 1);
        h.resolve(answer(cmd, fx, h.args));
        return true;
      },
      emit: (event, payload) => {
        for (const { cb } of listeners.get(event) || []) cb(payload);
      },
      /** Replaces a command's answer: a value, {reject: text} or {defer: true}. */
      setFixture: (cmd, fx) => {
        fixtures[cmd] = fx;
      },
      /** Calls of deferred commands not yet answered. */
      pending: (cmd) => deferred.filter((d) => d.cmd === cmd).map((d) => d.args),
      pendingCount: (cmd) => deferred.filter((d) => d.cmd === cmd).length,
      /** Answers the oldest waiting call of cmd with {value} or {reject}; false when none waits. */
      settle: (cmd, outcome) => {
        const at = deferred.findIndex((d) => d.cmd === cmd);
        if (at < 0) return false;
        const [d] = deferred.splice(at, 1);
        if ("reject" in outcome) d.reject(outcome.reject);
        else d.resolve(outcome.value === undefined ? null : outcome.value);
        return true;
      },
    },
    enumerable: false,
  });
}

/**
 * One harness for the calling file's tests, started before them and stopped after them; the
 * function returned answers it.
 */
export function fileHarness() {
  let h;
  nodeTest.before(async () => {
    h = await startHarness();
  });
  nodeTest.after(async () => {
    await h?.stop();
  });
  return () => h;
}

export async function startHarness() {
  if (!existsSync(join(OUT_DIR, "index.html"))) throw new Error(`no export at ${OUT_DIR}: run "npm run build" first`);
  const server = await startServer(OUT_DIR);
  // launch() gives every run a fresh temporary profile (its own --user-data-dir).
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGS, timeout: 60_000 });

  /**
   * A fresh isolated context and page. host: false leaves the bridge out; colorScheme,
   * storage (local storage entries set before the first script), hostOptions, and routes
   * (extra request handlers installed before the first request) as needed.
   */
  async function open(path, { host = true, hostOptions = {}, colorScheme = "light", storage = {}, routes } = {}) {
    const context = await browser.newContext({ colorScheme, viewport: { width: 1280, height: 800 } });
    // generous: every wait must hold on a loaded 2-core machine
    context.setDefaultTimeout(60_000);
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
    // Console errors, unhandled rejections included, that a page test can require to stay empty.
    const consoleErrors = [];
    page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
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
    return { page, context, blocked, errors, consoleErrors, messages, close: () => context.close() };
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

/**
 * Errors a page test requires to stay empty: uncaught errors, unhandled rejections and console
 * errors, leaving out the refused loads of outside resources (the remote font) by the harness.
 */
export function pageErrors(s) {
  return [...s.errors, ...s.consoleErrors.filter((e) => !e.startsWith("Failed to load resource"))];
}

/** Host calls recorded so far, as "cmd" texts. */
export async function hostCalls(page) {
  return page.evaluate(() => window.__fakeHost.calls.map((c) => c.cmd));
}
