import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PAGE_TRANSITION_MS, PageTransition, usePageStays } from "@/components/shell/page-transition";

let pathname = "/surah/1";
vi.mock("next/navigation", () => ({ usePathname: () => pathname }));

let visibility: DocumentVisibilityState = "visible";
function setVisibility(v: DocumentVisibilityState) {
  visibility = v;
  document.dispatchEvent(new Event("visibilitychange"));
}

const renders: string[] = [];
/** The page area: which page it is and whether it is the one that stays. */
function Page({ name }: { name: string }) {
  const text = `${name} ${usePageStays() ? "stays" : "first"}`;
  renders.push(text);
  return <p data-testid="page">{text}</p>;
}

const shown = () => screen.queryByTestId("page")?.textContent ?? null;
const spinner = () => document.querySelector("[data-page-loading]") !== null;

describe("the page transition", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    visibility = "visible";
    pathname = "/surah/1";
    renders.length = 0;
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const mount = () => {
    const r = render(<PageTransition>{<Page name={pathname} />}</PageTransition>);
    return (to: string) => {
      pathname = to;
      r.rerender(<PageTransition>{<Page name={to} />}</PageTransition>);
    };
  };

  it("in a shown window replaces the document's first render by its spinner, then shows the page that stays", async () => {
    const go = mount();
    await act(async () => {});
    expect(renders).toEqual(["/surah/1 first"]);
    expect(spinner()).toBe(true);
    await act(async () => vi.advanceTimersByTime(PAGE_TRANSITION_MS));
    expect(shown()).toBe("/surah/1 stays");
    act(() => go("/surah/2"));
    expect(spinner()).toBe(true);
    await act(async () => vi.advanceTimersByTime(PAGE_TRANSITION_MS));
    expect(shown()).toBe("/surah/2 stays");
  });

  it("in a hidden window shows each page at once, without waiting for a timer or a frame", async () => {
    visibility = "hidden";
    const raf = vi.spyOn(window, "requestAnimationFrame");
    const go = mount();
    await act(async () => {});
    expect(shown()).toBe("/surah/1 stays");
    expect(spinner()).toBe(false);
    act(() => go("/surah/2"));
    await act(async () => {});
    expect(spinner()).toBe(false);
    expect(shown()).toBe("/surah/2 stays");
    expect(raf).not.toHaveBeenCalled();
  });

  it("cuts a standing spinner short when the window is hidden", async () => {
    mount();
    await act(async () => {});
    expect(spinner()).toBe(true);
    await act(async () => setVisibility("hidden"));
    expect(spinner()).toBe(false);
    expect(shown()).toBe("/surah/1 stays");
  });
});
