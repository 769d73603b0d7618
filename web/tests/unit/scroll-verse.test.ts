import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scrollVerseIntoView } from "@/app/(site)/surah/[id]/scroll-verse";

// A verse block whose box is drawn from `top()` and whose scrolls are counted.
function block(id: string, top: () => number) {
  const el = document.createElement("div");
  el.id = id;
  const scrolls = vi.fn();
  el.scrollIntoView = scrolls;
  el.getBoundingClientRect = () => ({
    top: top(),
    height: 100,
    bottom: top() + 100,
    left: 0,
    right: 0,
    width: 0,
    x: 0,
    y: top(),
    toJSON: () => ({}),
  });
  return { el, scrolls };
}

describe("scrollVerseIntoView with a look-up limit", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    // A long page, scrolled to the top, so a target below the middle can still be scrolled to.
    Object.defineProperty(document.documentElement, "scrollHeight", { configurable: true, value: 100_000 });
  });
  afterEach(() => {
    vi.useRealTimers();
    document.body.replaceChildren();
  });

  it("abandons a target that is not found in time", async () => {
    const cancel = scrollVerseIntoView("2:9", { lookForMs: 2000 });
    await vi.advanceTimersByTimeAsync(2100);
    const { el, scrolls } = block("2:9", () => 1000);
    document.body.append(el);
    await vi.advanceTimersByTimeAsync(3000);
    expect(scrolls).not.toHaveBeenCalled();
    cancel();
  });

  it("keeps bringing a target found in time to the middle after the limit", async () => {
    // The first scroll keeps the target moving for 2.5 s (a slow, loaded machine), then it rests off the middle.
    const { el, scrolls } = block("2:200", () => (performance.now() < 2500 ? 1000 + performance.now() : 1000));
    document.body.append(el);
    const cancel = scrollVerseIntoView("2:200", { lookForMs: 2000 });
    await vi.advanceTimersByTimeAsync(100);
    expect(scrolls).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1800);
    expect(scrolls).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(scrolls.mock.calls.length).toBeGreaterThan(1);
    cancel();
  });
});
