import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { bar, path, playerHarness } from "./player-support.mjs";

const player = playerHarness();

const T = { timeout: 60_000 };

describe("player bar", () => {
  it("queue: a chapter added while playing opens when the recording ends; its row is then active", T, async () => {
    const s = await player.open("/surah/1?play=true", { get_chapter_audio_path: path(1, 7001, 30) });
    try {
      const { page } = s;
      await bar(page).waitFor();
      await page.getByRole("button", { name: "Open queue" }).click();
      await page.getByText("Queue is empty").waitFor();
      await page.getByRole("button", { name: "Add to queue" }).click();
      await page.getByPlaceholder("Search surah...").fill("An-Nas");
      await page.locator("[cmdk-item]", { hasText: "An-Nas" }).click();
      await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
      // Near the end of the recording: its end opens the queued chapter.
      await page.locator('input[aria-label="Seek"]').evaluate((el) => {
        const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        set.call(el, "29.5");
        el.dispatchEvent(new Event("input", { bubbles: true }));
      });
      await page.waitForURL((u) => u.pathname === "/surah/114" && u.searchParams.get("play") === "true", { timeout: 15_000 });
      await bar(page).waitFor();
      await page.getByRole("button", { name: "Open queue" }).click();
      const rows = await page
        .locator("[data-queue-row]")
        .evaluateAll((rs) => rs.map((r) => [r.textContent, r.getAttribute("data-active")]));
      assert.deepEqual(rows, [["1An-NasSurah", "true"]]);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
