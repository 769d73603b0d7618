import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { bar, path, playerHarness } from "./player-support.mjs";

const player = playerHarness();

const T = { timeout: 90_000 };

/**
 * Makes the chapter element stall once, as WebKitGTK's buffering pause does: past 0.5 s it stops
 * (rate 0, still unpaused), reports HAVE_CURRENT_DATA and fires "waiting"; only a seek gets it going.
 */
function stallOnce() {
  const st = { el: null, stalled: false, at: 0, stalledAt: 0, seekedAfterMs: null, seeks: 0 };
  window.__stall = st;
  const ready = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, "readyState");
  Object.defineProperty(HTMLMediaElement.prototype, "readyState", {
    ...ready,
    get() {
      return st.stalled && this === st.el ? 2 : ready.get.call(this);
    },
  });
  document.addEventListener(
    "timeupdate",
    (e) => {
      const a = e.target;
      if (st.el || !(a instanceof HTMLAudioElement) || !a.closest("[data-reader]") || a.currentTime < 0.5) return;
      st.el = a;
      st.stalled = true;
      a.playbackRate = 0;
      st.at = a.currentTime;
      st.stalledAt = performance.now();
      a.addEventListener("seeking", () => {
        st.seeks += 1;
        if (!st.stalled) return;
        st.seekedAfterMs = performance.now() - st.stalledAt;
        st.stalled = false;
        a.playbackRate = 1;
      });
      a.dispatchEvent(new Event("waiting"));
    },
    true,
  );
}

describe("a stalled recitation", () => {
  it("shows the waiting sign while stalled and is nudged on once after about 3 s", T, async () => {
    const s = await player.open("/surah/1?play=true", { get_chapter_audio_path: path(1, 7001, 30) }, { init: stallOnce });
    try {
      const { page } = s;
      await bar(page).waitFor();
      await page.waitForFunction(() => window.__stall.stalled);
      // Still "playing" (the button offers a pause), with the waiting sign on it.
      const button = bar(page).getByRole("button", { name: "Pause", exact: true });
      await page.locator("[data-player-bar] [data-player-waiting]").waitFor();
      assert.equal(await button.getAttribute("aria-busy"), "true");

      await page.waitForFunction(() => {
        const st = window.__stall;
        return !st.stalled && st.el.currentTime > st.at + 0.5 && !st.el.paused;
      });
      const st = await page.evaluate(() => ({
        seeks: window.__stall.seeks,
        afterMs: window.__stall.seekedAfterMs,
        at: window.__stall.at,
        nudges: window.__stall.el.dataset.stallNudges,
      }));
      // One nudge, of 1 ms, no sooner than the stall's three seconds (less a look of 0.5 s).
      assert.equal(st.seeks, 1);
      assert.equal(st.nudges, "1");
      assert.ok(st.afterMs >= 2400, `nudged after ${st.afterMs} ms`);
      await page.locator("[data-player-bar] [data-player-waiting]").waitFor({ state: "detached" });
      assert.equal(await button.getAttribute("aria-busy"), "false");
      assert.equal(new URL(page.url()).pathname, "/surah/1");
      assert.deepEqual(s.errors, []);
      assert.deepEqual(
        s.consoleErrors.filter((e) => !e.startsWith("Failed to load resource")),
        [],
      );
    } finally {
      await s.close();
    }
  });
});
