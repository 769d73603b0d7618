// The soak's navigations in headless Chromium with the pages' fake host: after each stage of
// router.push calls (every NAV_MS over the soak's six routes) it collects garbage twice and
// prints the DOM counters and the used JS heap, so that memory kept per navigation shows as
// growth between stages.
//   cd web && node ../bench/soak/page-heap.mjs [navigations] [nav-ms]
import { startHarness, firstRenderSettled } from "../../web/tests/pages/harness.mjs";

const TOTAL = Number(process.argv[2]) || 144;
const NAV_MS = Number(process.argv[3]) || 700;
const ROUTES = ["/home", "/settings", "/surah/1", "/ptimes", "/surah/2", "/"];
const SETTINGS = {
  city: "Dubai", country: "UAE", method: 2, theme: "dark", reminders_enabled: false, reminder_minutes: 10,
  last_surah: 1, reciter_id: 7, tajweed_enabled: false, translations_enabled: true,
  prayer_notifications_enabled: false, selected_azan: "Makkah", azan_volume: 0.5,
};

const h = await startHarness();
try {
  const s = await h.open("/", { hostOptions: { fixtures: { get_settings: SETTINGS, get_azan_list: ["Makkah"] } } });
  await firstRenderSettled(s.page);
  const cdp = await s.context.newCDPSession(s.page);
  await cdp.send("HeapProfiler.enable");
  const measure = async (navs) => {
    await new Promise((r) => setTimeout(r, 1500));
    await cdp.send("HeapProfiler.collectGarbage");
    await cdp.send("HeapProfiler.collectGarbage");
    const dom = await cdp.send("Memory.getDOMCounters");
    const heap = await cdp.send("Runtime.getHeapUsage");
    const calls = await s.page.evaluate(() => window.__fakeHost.calls.length);
    console.log(
      `navigations ${navs}: documents ${dom.documents}, nodes ${dom.nodes}, listeners ${dom.jsEventListeners}, ` +
        `heap used ${(heap.usedSize / 1024).toFixed(0)} KiB, host calls ${calls}`,
    );
  };
  await measure(0);
  for (let k = 1; k <= TOTAL; k++) {
    await s.page.evaluate((r) => window.next.router.push(r), ROUTES[(k - 1) % ROUTES.length]);
    await new Promise((r) => setTimeout(r, NAV_MS));
    if (k % 24 === 0) await measure(k);
  }
  console.log(`page errors ${s.errors.length}`);
  await s.close();
} finally {
  await h.stop();
}
