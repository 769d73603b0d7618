import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startHarness, firstRenderSettled } from "./harness.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});

/** Waits for the first render's page transition to come and go (the page has hydrated). */
async function hydrated(page) {
  await firstRenderSettled(page);
}

describe("start page", () => {
  // The host opens "/"; the landing page's file name must lead to the same route.
  const cases = [
    { path: "/", at: "/" },
    { path: "/index.html", at: "/" },
    { path: "/index.html?from=tray#top", at: "/?from=tray#top" },
  ];
  for (const { path, at } of cases) {
    it(`${path} is the landing page's route: no home button, no page error`, async () => {
      const s = await h.open(path);
      try {
        const { page, errors } = s;
        await hydrated(page);
        await page.getByRole("button", { name: "Minimize" }).waitFor();
        assert.equal(await page.evaluate(() => location.pathname + location.search + location.hash), at);
        assert.equal(await page.locator("[data-floating-logo]").count(), 0);
        assert.deepEqual(errors, []);

        // Elsewhere the home button is there, and it leads back to "/" without it.
        await page.evaluate(() => window.next.router.push("/home"));
        await page.locator("[data-floating-logo]").waitFor();
        await page.locator("[data-floating-logo]").click();
        await page.waitForFunction(() => location.pathname === "/");
        await page.locator("[data-floating-logo]").waitFor({ state: "detached" });
        assert.deepEqual(errors, []);
      } finally {
        await s.close();
      }
    });
  }
});
