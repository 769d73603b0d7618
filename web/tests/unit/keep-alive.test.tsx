import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { HAND_OVER_MS, keepAliveAcrossNavigation, takeOverKeepAlive, useKeepAlive } from "@/hooks/use-keep-alive";

const kept = () => document.documentElement.hasAttribute("data-keep-alive");

// A holder of the mark, active or not; each block's afterEach unmounts those still mounted.
const mounted: { unmount: () => void }[] = [];
const hold = (active: boolean) => {
  const r = renderHook(({ on }) => useKeepAlive(on), { initialProps: { on: active } });
  mounted.push(r);
  return r;
};

describe("the counted keep-alive mark", () => {
  afterEach(() => mounted.splice(0).forEach((m) => m.unmount()));

  it("stays while any holder is active, whichever lets go first", () => {
    const player = hold(true);
    const download = hold(true);
    expect(kept()).toBe(true);
    player.rerender({ on: false });
    expect(kept()).toBe(true);
    download.unmount();
    expect(kept()).toBe(false);
    player.rerender({ on: true });
    expect(kept()).toBe(true);
    player.unmount();
    expect(kept()).toBe(false);
  });

  it("counts a holder once however often it renders, and not at all while inactive", () => {
    const idle = hold(false);
    expect(kept()).toBe(false);
    const player = hold(true);
    player.rerender({ on: true });
    player.rerender({ on: true });
    player.rerender({ on: false });
    expect(kept()).toBe(false);
    idle.rerender({ on: true });
    expect(kept()).toBe(true);
    idle.unmount();
    expect(kept()).toBe(false);
  });
});

describe("the mark carried across a navigation", () => {
  afterEach(() => {
    mounted.splice(0).forEach((m) => m.unmount());
    takeOverKeepAlive();
    vi.useRealTimers();
  });

  it("outlasts the page that leaves until the next one takes it over", () => {
    const leaving = hold(true);
    keepAliveAcrossNavigation();
    leaving.unmount();
    expect(kept()).toBe(true);
    const next = hold(true);
    takeOverKeepAlive();
    expect(kept()).toBe(true);
    next.unmount();
    expect(kept()).toBe(false);
  });

  it("ends when the next page holds nothing of its own, and is carried once however often it is asked", () => {
    keepAliveAcrossNavigation();
    keepAliveAcrossNavigation();
    expect(kept()).toBe(true);
    hold(false);
    takeOverKeepAlive();
    expect(kept()).toBe(false);
    takeOverKeepAlive();
    expect(kept()).toBe(false);
  });

  it("lapses when no page takes it over", () => {
    vi.useFakeTimers();
    keepAliveAcrossNavigation();
    vi.advanceTimersByTime(HAND_OVER_MS - 1);
    expect(kept()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(kept()).toBe(false);
  });
});
