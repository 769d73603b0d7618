import { waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { CHUNK_BUDGET_MS, FIRST_CHUNK, runInSlices } from "@/app/(site)/surah/[id]/progressive-count";

function slicesOf(total: number, options?: Parameters<typeof runInSlices>[2]) {
  const slices: [number, number][] = [];
  const stop = runInSlices(total, (from, to) => slices.push([from, to]), options);
  return { slices, stop, done: () => slices.reduce((n, [from, to]) => n + to - from, 0) };
}

function expectBackToBack(slices: [number, number][], total: number) {
  let at = 0;
  for (const [from, to] of slices) {
    expect(from).toBe(at);
    expect(to).toBeGreaterThan(from);
    at = to;
  }
  expect(at).toBe(total);
}

describe("runInSlices", () => {
  it.each([
    ["a long list", 286, undefined],
    ["a long list in at most 12 slices after the first", 286, 12],
    ["a list shorter than the first slice", 3, undefined],
    ["a list of exactly the first slice", FIRST_CHUNK, undefined],
  ])(
    "%s: every item once, in order, the first slice at once",
    async (_name, total, maxSlices) => {
      const { slices, stop, done } = slicesOf(total, { maxSlices });
      try {
        expect(slices[0]).toEqual([0, Math.min(total, FIRST_CHUNK)]);
        await waitFor(() => expect(done()).toBe(total), { timeout: 20_000 });
        expectBackToBack(slices, total);
        if (maxSlices !== undefined) expect(slices.length - 1).toBeLessThanOrEqual(maxSlices);
      } finally {
        stop();
      }
    },
    30_000,
  );

  it.each([
    ["a long list", 286],
    ["a list shorter than the first slice", 2],
  ])(
    "deferred, %s: nothing in the calling task, then every item once, in order",
    async (_name, total) => {
      const { slices, stop, done } = slicesOf(total, { deferred: true });
      try {
        expect(slices).toEqual([]);
        await waitFor(() => expect(done()).toBe(total), { timeout: 20_000 });
        expect(slices[0]).toEqual([0, Math.min(total, FIRST_CHUNK)]);
        expectBackToBack(slices, total);
      } finally {
        stop();
      }
    },
    30_000,
  );

  it("a deferred run stopped before its first slice runs nothing", async () => {
    const { slices, stop } = slicesOf(40, { deferred: true });
    stop();
    await new Promise((r) => setTimeout(r, 700));
    expect(slices).toEqual([]);
  }, 10_000);

  it("an empty list runs nothing", async () => {
    const { slices } = slicesOf(0);
    await new Promise((r) => setTimeout(r, 50));
    expect(slices).toEqual([]);
  });

  it("goes on without frames (a hidden window draws none)", async () => {
    const raf = vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
    try {
      const { slices, done } = slicesOf(40, { maxSlices: 4 });
      await waitFor(() => expect(done()).toBe(40), { timeout: 20_000 });
      expectBackToBack(slices, 40);
    } finally {
      raf.mockRestore();
    }
  }, 30_000);

  it.each([
    ["in the slice itself", "run"],
    ["in the style pass brought into it", "settle"],
  ] as const)(
    "sizes slices by what they cost %s, and waits for no frame",
    async (_name, where) => {
      // 1 ms an item
      const busy = (ms: number) => {
        const end = performance.now() + ms;
        while (performance.now() < end);
      };
      // frames never come: the run must not wait for them
      const raf = vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
      try {
        const sizes: number[] = [];
        let pending = 0;
        const stop = runInSlices(
          400,
          (from, to) => {
            sizes.push(to - from);
            if (where === "run") busy(to - from);
            else pending += to - from;
          },
          {
            settle: () => {
              busy(pending);
              pending = 0;
            },
          },
        );
        try {
          await waitFor(() => expect(sizes.reduce((n, k) => n + k, 0)).toBe(400), { timeout: 20_000 });
        } finally {
          stop();
        }
        // about a budget's worth of items a slice, never the largest slice allowed
        expect(Math.max(...sizes.slice(1)), sizes.join(" ")).toBeLessThanOrEqual(CHUNK_BUDGET_MS * 1.5);
        expect(sizes.length, sizes.join(" ")).toBeGreaterThan(400 / (CHUNK_BUDGET_MS * 1.5));
      } finally {
        raf.mockRestore();
      }
    },
    30_000,
  );

  it("lets work queued meanwhile run between two slices", async () => {
    // a loop of timer tasks stands for the page's other work (input, a frame's callbacks)
    const order: string[] = [];
    let live = true;
    const other = () => {
      order.push("other");
      if (live) setTimeout(other, 0);
    };
    setTimeout(other, 0);
    let done = 0;
    const stop = runInSlices(
      120,
      (from, to) => {
        order.push("slice");
        done += to - from;
      },
      { maxSlices: 12 },
    );
    try {
      await waitFor(() => expect(done).toBe(120), { timeout: 20_000 });
    } finally {
      live = false;
      stop();
    }
    const later = order.slice(order.indexOf("slice") + 1).join(" ");
    expect(later).toContain("slice");
    expect(later, later).not.toMatch(/slice slice/);
  }, 30_000);

  it("runs nothing more once stopped", async () => {
    const { slices, stop } = slicesOf(286);
    stop();
    const before = slices.length;
    await new Promise((r) => setTimeout(r, 700));
    expect(slices.length).toBe(before);
  }, 10_000);
});
