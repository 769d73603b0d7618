import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { bar, path, playerHarness } from "./player-support.mjs";

const player = playerHarness();

const T = { timeout: 60_000 };

describe("player bar: volume and outputs", () => {
  it("volume to 0 shows Unmute and keeps the element silent; no output switching: no device-name row", T, async () => {
    const s = await player.open(
      "/surah/1?play=true",
      { get_chapter_audio_path: path(1, 7001, 20) },
      {
        init: () => {
          delete HTMLMediaElement.prototype.setSinkId;
        },
      },
    );
    try {
      const { page } = s;
      await bar(page).waitFor();
      // The element's volume, once the reader holding it is in the document.
      const volume = async () => {
        const found = await page.waitForFunction(() => {
          const a = document.querySelector("[data-reader] audio");
          return a && { volume: a.volume };
        });
        return (await found.jsonValue()).volume;
      };
      assert.ok(Math.abs((await volume()) - 0.8) < 1e-6);
      await page.locator('input[aria-label="Volume"]').fill("0");
      await bar(page).getByRole("button", { name: "Unmute" }).click();
      assert.equal(await volume(), 0);
      await page.getByRole("button", { name: "Choose audio output" }).click();
      await page.getByText("Output switching is not available in this WebView.").waitFor();
      assert.equal(await page.getByText("Allow device names").count(), 0);
      assert.equal(await page.evaluate(() => window.__userMedia), 0);
      await page.mouse.click(10, 300);
      await page.waitForFunction(() => !document.querySelector('[role="menu"]'));
      await page.getByRole("button", { name: "Close audio player" }).click();
      await page.waitForFunction(() => !document.querySelector("[data-player-bar]"));
      await page.waitForTimeout(500);
      assert.equal(await bar(page).count(), 0);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
