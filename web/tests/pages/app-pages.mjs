// What the page tests of the prayer-times and settings pages share: the back end's default
// settings, opening a route until the page has replaced the route spinner, settling deferred
// answers, and the check that nothing went wrong in the page.
import assert from "node:assert/strict";
import { firstRenderSettled } from "./harness.mjs";

export const DEFAULT_SETTINGS = Object.freeze({
  city: "Dubai",
  country: "UAE",
  method: 2,
  theme: "dark",
  reminders_enabled: false,
  reminder_minutes: 10,
  last_surah: 1,
  reciter_id: 7,
  tajweed_enabled: false,
  translations_enabled: true,
  prayer_notifications_enabled: false,
  selected_azan: "Makkah",
  azan_volume: 0.5,
});

/**
 * Opens path with the harness (options as for open()), records the page's message boxes in
 * s.dialogs (each accepted), and waits until the first render's route transition is over.
 */
export async function openSettled(h, path, options = {}) {
  const s = await h.open(path, options);
  s.dialogs = [];
  s.page.on("dialog", (d) => {
    s.dialogs.push({ type: d.type(), message: d.message() });
    void d.accept();
  });
  await firstRenderSettled(s.page);
  return s;
}

/**
 * Settles every deferred call of cmd. A document load mounts the page twice (the prerendered
 * page hydrates, then the route transition shows it again), so its entry calls come twice.
 */
export async function settleAll(page, cmd, outcome) {
  await page.waitForFunction((c) => window.__fakeHost.pendingCount(c) > 0, cmd);
  await page.evaluate(
    ([c, o]) => {
      while (window.__fakeHost.pendingCount(c) > 0) window.__fakeHost.settle(c, o);
    },
    [cmd, outcome],
  );
}

/** No page error and nothing logged as an error, whatever the path. */
export function assertQuiet(s) {
  assert.deepEqual(s.errors, []);
  // The harness refuses every address off loopback (the remote chapter-name font among them).
  const refused = s.blocked.length > 0;
  assert.deepEqual(
    s.messages.filter((m) => m.type === "error" && !(refused && m.text === "Failed to load resource: net::ERR_FAILED")),
    [],
  );
}

/** Whether a warning starting with lead was written to the console. */
export function warned(s, lead) {
  return s.messages.some((m) => m.type === "warning" && m.text.startsWith(lead));
}
