import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { afterNextFrame } from "@/lib/after-frame";

let visibility: DocumentVisibilityState = "visible";
const frames: FrameRequestCallback[] = [];
const drawFrame = () => frames.splice(0).forEach((f) => f(0));
/** Lets the queued tasks (messages, zero timers) run. */
const tasks = () => new Promise((r) => setTimeout(r, 5));

describe("afterNextFrame", () => {
  beforeEach(() => {
    visibility = "visible";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((f) => frames.push(f));
    vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => frames.splice(0));
  });
  afterEach(() => {
    frames.length = 0;
    vi.restoreAllMocks();
  });

  it("waits for a frame in a shown document", async () => {
    const run = vi.fn();
    afterNextFrame(run);
    await tasks();
    expect(run).not.toHaveBeenCalled();
    drawFrame();
    await tasks();
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("runs in the next task in a hidden document, which draws no frames", async () => {
    visibility = "hidden";
    const run = vi.fn();
    afterNextFrame(run);
    expect(run).not.toHaveBeenCalled();
    await tasks();
    expect(run).toHaveBeenCalledTimes(1);
    expect(frames).toEqual([]);
  });

  it("stops waiting for the frame once the document is hidden, and runs once", async () => {
    const run = vi.fn();
    afterNextFrame(run);
    visibility = "hidden";
    document.dispatchEvent(new Event("visibilitychange"));
    await tasks();
    expect(run).toHaveBeenCalledTimes(1);
    drawFrame();
    document.dispatchEvent(new Event("visibilitychange"));
    await tasks();
    expect(run).toHaveBeenCalledTimes(1);
  });

  it.each(["visible", "hidden"] as const)("does not run once cancelled (%s)", async (state) => {
    visibility = state;
    const run = vi.fn();
    const cancel = afterNextFrame(run);
    cancel();
    drawFrame();
    await tasks();
    expect(run).not.toHaveBeenCalled();
  });
});
