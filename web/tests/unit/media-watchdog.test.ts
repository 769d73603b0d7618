import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CHECK_EVERY_MS, MAX_NUDGES, RESTART_GAP_MS, STALL_MS, pauseAndPlay, rangesCover, watchForStalls } from "@/lib/media-watchdog";

type Ranges = [number, number][];

function timeRanges(list: Ranges): TimeRanges {
  return {
    length: list.length,
    start: (i: number) => list[i][0],
    end: (i: number) => list[i][1],
  } as TimeRanges;
}

// An element whose paused, ended, readiness, time and buffered ranges the test sets; seeks are recorded.
function element({ paused = false, readyState = 2, time = 12.5, buffered = [[0, 60]] as Ranges } = {}) {
  const el = document.createElement("audio");
  const s = { paused, ended: false, readyState, time, buffered, seeks: [] as number[] };
  Object.defineProperty(el, "paused", { get: () => s.paused });
  Object.defineProperty(el, "ended", { get: () => s.ended });
  Object.defineProperty(el, "readyState", { get: () => s.readyState });
  Object.defineProperty(el, "buffered", { get: () => timeRanges(s.buffered) });
  Object.defineProperty(el, "currentTime", {
    get: () => s.time,
    set: (t: number) => {
      s.seeks.push(t);
      s.time = t;
    },
  });
  const fire = (name: string) => el.dispatchEvent(new Event(name));
  // pause and play as the element does them: the state, then the event; each call recorded
  const calls: string[] = [];
  el.pause = () => {
    calls.push("pause");
    s.paused = true;
    fire("pause");
  };
  el.play = () => {
    calls.push("play");
    s.paused = false;
    fire("play");
    return Promise.resolve();
  };
  return { el, s, fire, calls };
}

const wait = (ms: number) => vi.advanceTimersByTime(ms);

describe("watchForStalls", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("nudges a stalled element by 1 ms after about 3 s, and not before", () => {
    const m = element();
    const onNudge = vi.fn();
    const stop = watchForStalls(m.el, { onNudge });
    wait(STALL_MS - CHECK_EVERY_MS);
    expect(m.s.seeks).toEqual([]);
    wait(CHECK_EVERY_MS);
    expect(m.s.seeks).toHaveLength(1);
    expect(m.s.seeks[0]).toBeCloseTo(12.499, 6);
    expect(onNudge).toHaveBeenCalledWith(1);
    stop();
  });

  it("nudges forward at time 0", () => {
    const m = element({ time: 0 });
    const stop = watchForStalls(m.el);
    wait(STALL_MS);
    expect(m.s.seeks).toEqual([0.001]);
    stop();
  });

  it("at most three nudges while the time stands still; a moving time gives three more", () => {
    const m = element();
    const stop = watchForStalls(m.el);
    wait(STALL_MS * 10);
    expect(m.s.seeks).toHaveLength(MAX_NUDGES);
    // The element plays on for a moment, then stalls again.
    m.s.time = 20;
    wait(CHECK_EVERY_MS);
    wait(STALL_MS * 10);
    expect(m.s.seeks).toHaveLength(MAX_NUDGES * 2);
    stop();
  });

  it("when the nudges do not help, pauses once and plays again a moment later", () => {
    const m = element();
    const onRestart = vi.fn();
    const stop = watchForStalls(m.el, { onRestart });
    wait(STALL_MS * (MAX_NUDGES + 1));
    expect(m.s.seeks).toHaveLength(MAX_NUDGES);
    expect(m.calls).toEqual(["pause"]);
    expect(onRestart).toHaveBeenCalledTimes(1);
    wait(RESTART_GAP_MS);
    expect(m.calls).toEqual(["pause", "play"]);
    // still stuck: nothing more until the time moves
    wait(STALL_MS * 10);
    expect(m.calls).toEqual(["pause", "play"]);
    expect(m.s.seeks).toHaveLength(MAX_NUDGES);
    // it plays on, then sticks again: the whole round once more
    m.s.time = 20;
    wait(CHECK_EVERY_MS);
    wait(STALL_MS * (MAX_NUDGES + 1) + RESTART_GAP_MS);
    expect(m.s.seeks).toHaveLength(MAX_NUDGES * 2);
    expect(m.calls).toEqual(["pause", "play", "pause", "play"]);
    stop();
  });

  it("hands its nudges and its restart to the caller, writing nothing itself", () => {
    const m = element();
    const seek = vi.fn();
    const restart = vi.fn();
    const stop = watchForStalls(m.el, { seek, restart });
    wait(STALL_MS * (MAX_NUDGES + 1) + RESTART_GAP_MS);
    expect(seek.mock.calls).toEqual([[12.499], [12.499], [12.499]]);
    expect(restart).toHaveBeenCalledTimes(1);
    expect(m.s.seeks).toEqual([]);
    expect(m.calls).toEqual([]);
    stop();
  });

  it.each<[string, (m: ReturnType<typeof element>, c: AbortController) => void, string[], number]>([
    ["plays again after the gap", () => {}, ["pause", "play"], 0],
    ["drops the play when the signal aborts", (_m, c) => c.abort(), ["pause"], 0],
    [
      "reports a refused play",
      (m) => {
        m.el.play = () => (m.calls.push("play"), Promise.reject(new Error("no source")));
      },
      ["pause", "play"],
      1,
    ],
  ])("pauseAndPlay %s", async (_n, act, calls, refusals) => {
    const m = element();
    const c = new AbortController();
    const refused = vi.fn();
    pauseAndPlay(m.el, { signal: c.signal, refused });
    act(m, c);
    wait(RESTART_GAP_MS);
    await vi.waitFor(() => expect(refused).toHaveBeenCalledTimes(refusals));
    expect(m.calls).toEqual(calls);
  });

  it.each([
    ["the user plays first", (m: ReturnType<typeof element>) => m.el.play()],
    ["a new source is set", (m: ReturnType<typeof element>) => m.fire("emptied")],
    ["watching stops", (_m: ReturnType<typeof element>, stop: () => void) => stop()],
  ])("the restart's own play is dropped when %s during its pause", (_name, act) => {
    const m = element();
    const stop = watchForStalls(m.el);
    wait(STALL_MS * (MAX_NUDGES + 1));
    expect(m.calls).toEqual(["pause"]);
    act(m, stop);
    const before = m.calls.length;
    wait(RESTART_GAP_MS * 2);
    expect(m.calls).toHaveLength(before);
    stop();
  });

  it.each([
    ["the time moves", (m: ReturnType<typeof element>) => (m.s.time += 0.5)],
    ["the element has future data", (m: ReturnType<typeof element>) => (m.s.readyState = 3)],
    [
      "nothing is buffered at the current time",
      (m: ReturnType<typeof element>) =>
        (m.s.buffered = [
          [0, 10],
          [13, 60],
        ]),
    ],
    ["nothing is buffered at all", (m: ReturnType<typeof element>) => (m.s.buffered = [])],
  ])("no nudge while %s", (_name, change) => {
    const m = element();
    const stop = watchForStalls(m.el);
    for (let i = 0; i < 40; i++) {
      change(m);
      wait(CHECK_EVERY_MS);
    }
    expect(m.s.seeks).toEqual([]);
    stop();
  });

  it("no timer and no nudge while paused; watching starts with play and ends with pause and end", () => {
    const m = element({ paused: true });
    const stop = watchForStalls(m.el);
    expect(vi.getTimerCount()).toBe(0);
    wait(STALL_MS * 3);
    expect(m.s.seeks).toEqual([]);

    m.s.paused = false;
    m.fire("play");
    expect(vi.getTimerCount()).toBe(1);
    m.s.paused = true;
    m.fire("pause");
    expect(vi.getTimerCount()).toBe(0);

    m.s.paused = false;
    m.fire("play");
    m.s.ended = true;
    m.fire("ended");
    expect(vi.getTimerCount()).toBe(0);
    wait(STALL_MS * 3);
    expect(m.s.seeks).toEqual([]);
    stop();
  });

  it("a pause that the element makes without its event stops the timer at the next look", () => {
    const m = element();
    const stop = watchForStalls(m.el);
    m.s.paused = true;
    wait(CHECK_EVERY_MS);
    expect(vi.getTimerCount()).toBe(0);
    stop();
  });

  it("a new source stops watching and gives three nudges again", () => {
    const m = element();
    const stop = watchForStalls(m.el);
    wait(STALL_MS * 10);
    expect(m.s.seeks).toHaveLength(MAX_NUDGES);
    m.fire("emptied");
    expect(vi.getTimerCount()).toBe(0);
    m.fire("loadstart");
    m.fire("play");
    wait(STALL_MS);
    expect(m.s.seeks).toHaveLength(MAX_NUDGES + 1);
    stop();
  });

  it("stop removes the timer and every listener", () => {
    const m = element();
    const add = vi.spyOn(m.el, "addEventListener");
    const remove = vi.spyOn(m.el, "removeEventListener");
    const stop = watchForStalls(m.el);
    expect(vi.getTimerCount()).toBe(1);
    stop();
    expect(vi.getTimerCount()).toBe(0);
    const pairs = (spy: typeof add) => spy.mock.calls.map(([name, fn]) => [name, fn]);
    expect(pairs(remove)).toEqual(expect.arrayContaining(pairs(add)));
    expect(remove).toHaveBeenCalledTimes(add.mock.calls.length);
    m.fire("play");
    wait(STALL_MS * 3);
    expect(m.s.seeks).toEqual([]);
  });
});

describe("rangesCover", () => {
  it.each([
    [[[0, 5]] as Ranges, 0, true],
    [[[0, 5]] as Ranges, 5, true],
    [[[0, 5]] as Ranges, 5.01, false],
    [
      [
        [0, 1],
        [3, 4],
      ] as Ranges,
      3.5,
      true,
    ],
    [
      [
        [0, 1],
        [3, 4],
      ] as Ranges,
      2,
      false,
    ],
    [[] as Ranges, 0, false],
  ])("%j holds %d: %s", (list, t, expected) => {
    expect(rangesCover(timeRanges(list), t)).toBe(expected);
  });
});
