import { describe, expect, it, vi } from "vitest";
import { playWhenLoaded } from "@/lib/media-start";

// An element whose readiness, error and play() the test sets.
function element(src = "http://127.0.0.1:1/s/001_7.mp3", readyState = 0) {
  const el = document.createElement("audio");
  el.setAttribute("src", src);
  let ready = readyState;
  let error: MediaError | null = null;
  Object.defineProperty(el, "readyState", { get: () => ready });
  Object.defineProperty(el, "error", { get: () => error });
  const play = vi.fn(() => Promise.resolve());
  el.play = play;
  return {
    el,
    play,
    load() {
      ready = 1;
      el.dispatchEvent(new Event("loadedmetadata"));
    },
    fail(code: number) {
      error = { code, message: "", MEDIA_ERR_ABORTED: 1, MEDIA_ERR_NETWORK: 2, MEDIA_ERR_DECODE: 3, MEDIA_ERR_SRC_NOT_SUPPORTED: 4 };
      el.dispatchEvent(new Event("error"));
    },
  };
}

const outcome = (p: Promise<void>) =>
  p.then(
    () => "played",
    (e: DOMException) => e.name,
  );

describe("playWhenLoaded", () => {
  it("asks play() only once the metadata has loaded, and answers its result", async () => {
    const m = element();
    const started = outcome(playWhenLoaded(m.el));
    // The element's own "emptied" of the new source changes nothing.
    m.el.dispatchEvent(new Event("emptied"));
    await Promise.resolve();
    expect(m.play).not.toHaveBeenCalled();
    m.load();
    expect(await started).toBe("played");
    expect(m.play).toHaveBeenCalledTimes(1);
  });

  it("plays at once when the metadata is already there, and passes play()'s refusal on", async () => {
    const m = element(undefined, 4);
    m.play.mockReturnValueOnce(Promise.reject(new DOMException("no", "NotAllowedError")));
    expect(await outcome(playWhenLoaded(m.el))).toBe("NotAllowedError");
    expect(m.play).toHaveBeenCalledTimes(1);
  });

  it("rejects with the load's failure and leaves the element's error to read", async () => {
    const m = element();
    const started = outcome(playWhenLoaded(m.el));
    m.fail(2);
    expect(await started).toBe("NotSupportedError");
    expect(m.el.error?.code).toBe(2);
    m.load();
    expect(m.play).not.toHaveBeenCalled();
  });

  it.each([
    ["a pause (the signal) before the metadata", (_m: ReturnType<typeof element>, c: AbortController) => c.abort()],
    [
      "the source taken away",
      (m: ReturnType<typeof element>) => {
        m.el.removeAttribute("src");
        m.el.dispatchEvent(new Event("emptied"));
      },
    ],
    [
      "a newer source whose metadata arrives",
      (m: ReturnType<typeof element>) => {
        m.el.setAttribute("src", "http://127.0.0.1:1/s/002_7.mp3");
        m.load();
      },
    ],
  ])("rejects with AbortError and never plays after %s", async (_name, interrupt) => {
    const m = element();
    const c = new AbortController();
    const started = outcome(playWhenLoaded(m.el, c.signal));
    interrupt(m, c);
    expect(await started).toBe("AbortError");
    m.load();
    expect(m.play).not.toHaveBeenCalled();
  });

  it("an aborted signal refuses at once", async () => {
    const m = element(undefined, 4);
    const c = new AbortController();
    c.abort();
    expect(await outcome(playWhenLoaded(m.el, c.signal))).toBe("AbortError");
    expect(m.play).not.toHaveBeenCalled();
  });
});
