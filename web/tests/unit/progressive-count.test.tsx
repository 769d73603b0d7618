import { render, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { FIRST_CHUNK, useProgressiveCount } from "@/app/(site)/surah/[id]/progressive-count";

function Probe({ total, seen, onChunk }: { total: number; seen: number[]; onChunk?: (a: number, b: number) => void }) {
  const count = useProgressiveCount(total, onChunk);
  seen.push(count);
  return <div data-count={count} />;
}

describe("useProgressiveCount", () => {
  it.each([
    ["a long list", 286],
    ["a list shorter than the first chunk", 5],
    ["a list of exactly the first chunk", FIRST_CHUNK],
  ])("%s: all items arrive in order, in at most 13 commits after the first", async (_name, total) => {
    const seen: number[] = [];
    const chunks: [number, number][] = [];
    const { container } = render(<Probe total={total} seen={seen} onChunk={(a, b) => chunks.push([a, b])} />);
    expect(seen[0]).toBe(Math.min(total, FIRST_CHUNK));
    await waitFor(() => expect(container.firstElementChild?.getAttribute("data-count")).toBe(String(total)), {
      timeout: 20_000,
    });
    const counts = [...new Set(seen)];
    expect(counts.every((c, i) => i === 0 || c > counts[i - 1])).toBe(true);
    expect(counts.length - 1).toBeLessThanOrEqual(13);
    // every chunk reported once, back to back
    let at = Math.min(total, FIRST_CHUNK);
    for (const [from, to] of chunks) {
      expect(from).toBe(at);
      at = to;
    }
    expect(at).toBe(total);
  }, 30_000);

  it("goes on without frames (a hidden window draws none)", async () => {
    const raf = vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
    try {
      const seen: number[] = [];
      const { container } = render(<Probe total={40} seen={seen} />);
      await waitFor(() => expect(container.firstElementChild?.getAttribute("data-count")).toBe("40"), {
        timeout: 20_000,
      });
    } finally {
      raf.mockRestore();
    }
  }, 30_000);

  it("stops scheduling once unmounted", async () => {
    const seen: number[] = [];
    const { unmount } = render(<Probe total={286} seen={seen} />);
    unmount();
    const before = seen.length;
    await new Promise((r) => setTimeout(r, 700));
    expect(seen.length).toBe(before);
  }, 10_000);
});
