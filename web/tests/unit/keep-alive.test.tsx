import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useKeepAlive } from "@/hooks/use-keep-alive";

const kept = () => document.documentElement.hasAttribute("data-keep-alive");

describe("the counted keep-alive mark", () => {
  const mounted: { unmount: () => void }[] = [];
  afterEach(() => mounted.splice(0).forEach((m) => m.unmount()));
  const hold = (active: boolean) => {
    const r = renderHook(({ on }) => useKeepAlive(on), { initialProps: { on: active } });
    mounted.push(r);
    return r;
  };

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
