import { describe, expect, it } from "vitest";
import {
  arrivalPending,
  initialPlayerState,
  isLoading,
  isPlaying,
  queueMark,
  reducePlayer,
  type PlayerAction,
  type PlayerEffect,
  type PlayerState,
} from "@/lib/player-machine";
import type { QueueItem } from "@/lib/queue";
import { progressPercent } from "@/app/(site)/surah/[id]/player/use-position-clock";

const NAMES = { name_simple: "Al-Fatihah", translated_name: { name: "The Opener" } };
const item = (id: number, n: number, active = false): QueueItem => ({ id, title: `c${id}`, artists: "Surah", key: `${id}-${n}`, active });

/** Runs the actions from state; the state after them and every effect they gave, in order. */
function run(state: PlayerState, ...actions: PlayerAction[]) {
  const effects: PlayerEffect[] = [];
  for (const a of actions) {
    const t = reducePlayer(state, a);
    state = t.state;
    effects.push(...t.effects);
  }
  return { state, effects };
}

const kinds = (effects: PlayerEffect[]) => effects.map((e) => e.type);

/** Chapter c with the element present, the names known and the reciter's path prefetched (or not). */
function page(c = 1, reciter = 7001, { path = `/audio/${c}_${reciter}.mp3` as string | null, arrival = false } = {}) {
  let s = initialPlayerState(c, reciter, { playOnArrival: arrival });
  s = run(s, { type: "element", present: true }, { type: "details", names: NAMES }).state;
  if (path) s = { ...s, prefetched: { reciter, path } };
  return s;
}

/** Chapter c playing its stored file. */
function playing(c = 1, reciter = 7001) {
  return run(page(c, reciter), { type: "play-pressed" }, { type: "element-played" }).state;
}

describe("togglePlayback", () => {
  it.each<[string, PlayerState, PlayerAction[], Partial<PlayerState> & { effects: string[] }]>([
    ["a prefetched path plays at once", page(), [{ type: "play-pressed" }], { phase: "starting", effects: ["play-source"] }],
    [
      "without one the path is looked up",
      page(1, 7001, { path: null }),
      [{ type: "play-pressed" }],
      { phase: "resolving", effects: ["resolve-path"] },
    ],
    [
      "a stored reciter without a file downloads it",
      page(1, 7001, { path: null }),
      [{ type: "play-pressed" }, { type: "path-resolved", ticket: 1, path: null }],
      { phase: "fetching", effects: ["resolve-path", "fetch-source"] },
    ],
    [
      "a press while a start waits does nothing",
      page(1, 7001, { path: null }),
      [{ type: "play-pressed" }, { type: "path-resolved", ticket: 1, path: null }, { type: "play-pressed" }],
      { phase: "fetching", effects: ["resolve-path", "fetch-source"] },
    ],
    ["playing: a press pauses", playing(), [{ type: "play-pressed" }], { phase: "paused", effects: ["pause"] }],
    [
      "paused with a track: a press resumes",
      playing(),
      [{ type: "play-pressed" }, { type: "play-pressed" }],
      { phase: "playing", effects: ["pause", "resume"] },
    ],
    ["reciter 7003 on chapter 2 does nothing", page(2, 7003), [{ type: "play-pressed" }], { phase: "idle", effects: [] }],
    [
      "the path lookup fails: nothing is shown",
      page(1, 7001, { path: null }),
      [{ type: "play-pressed" }, { type: "path-failed", ticket: 1 }],
      { phase: "idle", track: null, effects: ["resolve-path"] },
    ],
    [
      "a failed download is reported and the bar leaves",
      page(1, 7001, { path: null }),
      [
        { type: "play-pressed" },
        { type: "path-resolved", ticket: 1, path: null },
        { type: "source-failed", ticket: 1, lead: "Failed to fetch remote chapter audio:", error: "404" },
      ],
      { phase: "idle", track: null, effects: ["resolve-path", "fetch-source", "report"] },
    ],
    [
      "a refused local file is reported",
      page(),
      [{ type: "play-pressed" }, { type: "play-failed", ticket: 1, error: "x", loadFailed: true }],
      { phase: "idle", track: null, effects: ["play-source", "report"] },
    ],
    [
      "a stale answer is dropped",
      page(1, 7001, { path: null }),
      [{ type: "play-pressed" }, { type: "path-resolved", ticket: 0, path: "/old.mp3" }],
      { phase: "resolving", effects: ["resolve-path"] },
    ],
  ])("%s", (_n, from, actions, want) => {
    const { effects: wantEffects, ...fields } = want;
    const got = run(from, ...actions);
    expect(kinds(got.effects)).toEqual(wantEffects);
    expect(got.state).toMatchObject(fields);
  });

  it("starts with the title of the chapter, or Quran while its details are missing", () => {
    expect(run(page(), { type: "play-pressed" }).state.track).toEqual({ title: "1. Al-Fatihah", artists: "The Opener" });
    const bare = { ...initialPlayerState(3, 7001), element: true, prefetched: { reciter: 7001, path: "/p" } };
    expect(run(bare, { type: "play-pressed" }).state.track).toEqual({ title: "3. Quran", artists: "Recitation" });
  });

  it("a stream that fails to load is forgotten and asked for once more, then reported", () => {
    const s = run(page(1, 7, { path: null }), { type: "play-pressed" }, { type: "path-resolved", ticket: 1, path: null });
    expect(s.effects.at(-1)).toEqual({ type: "fetch-source", ticket: 1, chapter: 1, reciter: 7, stored: false, retry: false });
    const first = run(
      s.state,
      { type: "source-resolved", ticket: 1, source: { kind: "remote", url: "https://a/1.mp3", retried: false } },
      { type: "play-failed", ticket: 1, error: "e", loadFailed: true },
    );
    expect(first.effects.slice(1)).toEqual([
      { type: "forget-stream", chapter: 1, reciter: 7 },
      { type: "fetch-source", ticket: 1, chapter: 1, reciter: 7, stored: false, retry: true },
    ]);
    const second = run(
      first.state,
      { type: "source-resolved", ticket: 1, source: { kind: "remote", url: "https://a/2.mp3", retried: true } },
      { type: "play-failed", ticket: 1, error: "e", loadFailed: true },
    );
    expect(kinds(second.effects)).toEqual(["play-source", "forget-stream", "report"]);
    expect(second.effects.at(-1)).toMatchObject({ lead: "Failed to play remote audio:" });
    expect(second.state.track).toBeNull();
  });

  it("a start whose source is ready before the element exists sets nothing; the element's arrival starts again", () => {
    let s = initialPlayerState(1, 7001, { playOnArrival: true });
    const opened = run(s, { type: "opened" });
    expect(kinds(opened.effects)).toEqual(["prefetch-path", "resolve-path"]);
    const early = run(opened.state, { type: "path-resolved", ticket: 1, path: "/p.mp3" });
    expect(early.effects).toEqual([]);
    expect(early.state).toMatchObject({ phase: "idle", track: null });
    s = run(early.state, { type: "prefetched", ticket: 1, path: "/p.mp3" }).state;
    const shown = run(s, { type: "element", present: true });
    expect(shown.effects).toEqual([{ type: "play-source", ticket: 2, source: { kind: "local", path: "/p.mp3" } }]);
  });
});

describe("start on arrival", () => {
  it("a failed arrival start waits for a start by hand, which may try once more", () => {
    const s = page(1, 7001, { arrival: true });
    const failed = run(
      s,
      { type: "opened" },
      { type: "prefetched", ticket: 1, path: "/p" },
      { type: "path-resolved", ticket: 1, path: "/p" },
      { type: "play-failed", ticket: 1, error: "x", loadFailed: true },
    );
    expect(failed.state.arrival.blocked).toBe(true);
    const quiet = run(failed.state, { type: "details", names: { ...NAMES } }, { type: "reciter-settled", reciter: 7001 });
    expect(quiet.effects).toEqual([]);
    const hand = run(failed.state, { type: "play-pressed" }, { type: "play-failed", ticket: 2, error: "x", loadFailed: true });
    // the hand start unblocks the rule, whose one try fails and blocks it again
    expect(kinds(hand.effects)).toEqual(["play-source", "report", "play-source"]);
    expect(run(hand.state, { type: "play-failed", ticket: 3, error: "x", loadFailed: true }).state.arrival.blocked).toBe(true);
  });

  it("does not start a closed player, nor one that leaves for the next chapter", () => {
    const closed = run(page(1, 7001, { arrival: true }), { type: "closed" }, { type: "details", names: null });
    expect(kinds(closed.effects)).toEqual(["empty"]);
    const ended = run(page(1, 7001, { arrival: true }), { type: "opened" }, { type: "prefetched", ticket: 1, path: "/p" });
    const played = run(
      ended.state,
      { type: "path-resolved", ticket: 1, path: "/p" },
      { type: "element-played" },
      { type: "ended", queue: [] },
    );
    expect(kinds(played.effects)).toEqual(["play-source", "navigate"]);
  });
});

describe("what gives start on arrival a look", () => {
  // Asked by the route, the element and the names there, the path known: nothing has looked yet.
  const ready: PlayerState = {
    ...initialPlayerState(4, 7001, { playOnArrival: true }),
    element: true,
    names: NAMES,
    prefetched: { reciter: 7001, path: "/p" },
  };
  const wanted = { wanted: true, blocked: false, leaving: false };
  it.each<[string, PlayerState, PlayerAction, boolean]>([
    ["the page opens", ready, { type: "opened" }, true],
    ["play=true is seen", { ...ready, arrival: { ...wanted, wanted: false } }, { type: "arrival-wanted" }, true],
    ["the page's effects run again", ready, { type: "returned" }, true],
    ["the element arrives", { ...ready, element: false }, { type: "element", present: true }, true],
    ["the chapter's details arrive", ready, { type: "details", names: { ...NAMES } }, true],
    ["the reciter in effect changes", ready, { type: "reciter-settled", reciter: 7002 }, true],
    [
      "the track goes at a recording's end",
      { ...playing(4), arrival: wanted },
      { type: "ended", queue: [item(4, 1, true), item(4, 2)] },
      true,
    ],
    ["the same details again", ready, { type: "details", names: NAMES }, false],
    ["the same reciter again", ready, { type: "reciter-settled", reciter: 7001 }, false],
    ["a prefetched path", ready, { type: "prefetched", ticket: 0, path: "/q" }, false],
    ["the volume", ready, { type: "set-volume", volume: 0.5 }, false],
    ["repeat", ready, { type: "toggle-repeat" }, false],
    ["shuffle", ready, { type: "set-shuffle", on: true }, false],
    ["a pause, with a track loaded", { ...playing(4), arrival: wanted }, { type: "element-paused" }, false],
    ["closing", ready, { type: "closed" }, false],
  ])("%s: %s", (_n, from, action, starts) => {
    const { state } = run(from, action);
    expect(state.start?.origin === "arrival").toBe(starts);
  });
});

describe("a start asked by the route, on its way", () => {
  // A chained chapter page as it opens: no element yet, no path known.
  const arriving = (c = 2, reciter = 7001) => initialPlayerState(c, reciter, { playOnArrival: true });
  const present: PlayerAction = { type: "element", present: true };
  const versesFailed: PlayerAction = { type: "verses-failed" };
  const failedDownload = (ticket: number): PlayerAction => ({ type: "source-failed", ticket, lead: "x", error: "e" });
  const refused = (ticket: number): PlayerAction => ({ type: "play-failed", ticket, error: "e", loadFailed: true });
  it.each<[string, PlayerState, PlayerAction[], boolean]>([
    ["waits for the verses and the element", arriving(), [{ type: "opened" }], true],
    ["waits for the stored file's path", arriving(), [{ type: "opened" }, present], true],
    ["waits for a download", arriving(), [{ type: "opened" }, present, { type: "path-resolved", ticket: 1, path: null }], true],
    [
      "is over once its source is set (a loaded track holds on from then)",
      arriving(),
      [{ type: "opened" }, present, { type: "path-resolved", ticket: 1, path: "/p" }],
      false,
    ],
    ["is over when it failed", arriving(), [{ type: "opened" }, present, { type: "path-failed", ticket: 1 }], false],
    [
      "is over when its download failed",
      arriving(),
      [{ type: "opened" }, present, { type: "path-resolved", ticket: 1, path: null }, failedDownload(1)],
      false,
    ],
    [
      "is over when the element refuses its source",
      arriving(),
      [{ type: "opened" }, present, { type: "path-resolved", ticket: 1, path: "/p" }, refused(1)],
      false,
    ],
    ["is over when the verses failed (no element comes)", arriving(), [{ type: "opened" }, versesFailed], false],
    [
      "is over when the verses failed, whatever its path lookup answers then",
      arriving(),
      [{ type: "opened" }, versesFailed, { type: "path-resolved", ticket: 1, path: "/p" }],
      false,
    ],
    [
      "is over when the verses failed during its download",
      arriving(),
      [{ type: "opened" }, { type: "path-resolved", ticket: 1, path: null }, versesFailed],
      false,
    ],
    [
      "waits for the element after its source came first",
      arriving(),
      [{ type: "opened" }, { type: "path-resolved", ticket: 1, path: "/p" }],
      true,
    ],
    [
      "is none for a start by hand after it played, nor once that fails",
      arriving(),
      [
        { type: "opened" },
        present,
        { type: "path-resolved", ticket: 1, path: "/p" },
        { type: "element-played" },
        { type: "reciter-changed", reciter: 7002 },
        { type: "path-failed", ticket: 2 },
      ],
      false,
    ],
    ["is over when the player was closed", arriving(), [{ type: "closed" }], false],
    ["is over when the page is left", arriving(), [{ type: "left" }], false],
    ["is none for a reciter without the chapter", arriving(2, 7003), [{ type: "opened" }, present], false],
    ["is none without play=true", initialPlayerState(2, 7001), [{ type: "opened" }, present], false],
  ])("%s", (_, start, actions, pending) => {
    const { state } = run(start, ...actions);
    expect(arrivalPending(state)).toBe(pending);
  });

  it("after the verses failed the element that comes after all starts nothing; a start by hand plays", () => {
    const failed = run(arriving(), { type: "opened" }, versesFailed, { type: "prefetched", ticket: 1, path: "/p" });
    expect(failed.state.arrival.blocked).toBe(true);
    const shown = run(failed.state, { type: "path-resolved", ticket: 1, path: "/p" }, present);
    expect(shown.effects).toEqual([]);
    expect(shown.state).toMatchObject({ phase: "idle", track: null });
    const hand = run(shown.state, { type: "play-pressed" });
    expect(hand.effects).toEqual([{ type: "play-source", ticket: 2, source: { kind: "local", path: "/p" } }]);
  });

  it("is over for the page that chains on at a recording's end", () => {
    const s = run(
      arriving(),
      { type: "opened" },
      present,
      { type: "path-resolved", ticket: 1, path: "/p" },
      { type: "element-played" },
      { type: "ended", queue: [] },
    );
    expect(kinds(s.effects)).toContain("navigate");
    expect(arrivalPending(s.state)).toBe(false);
  });
});

describe("what comes next", () => {
  const on = (c: number) => ({ ...playing(c), arrival: { wanted: true, blocked: false, leaving: false } });
  it.each<[string, PlayerState, PlayerAction, PlayerEffect[]]>([
    ["Next, empty queue", on(5), { type: "next", queue: [] }, [{ type: "navigate", chapter: 6 }]],
    ["Next on 114, empty queue, closes", on(114), { type: "next", queue: [] }, [{ type: "empty" }]],
    [
      "Next, no active item, opens the first",
      on(5),
      { type: "next", queue: [item(9, 1), item(10, 1)] },
      [
        { type: "mark", key: "9-1" },
        { type: "navigate", chapter: 9 },
      ],
    ],
    [
      "Next from the last opens the first",
      on(10),
      { type: "next", queue: [item(9, 1), item(10, 1, true)] },
      [
        { type: "mark", key: "9-1" },
        { type: "navigate", chapter: 9 },
      ],
    ],
    [
      "Next to an item of the chapter marks it without restarting",
      on(4),
      { type: "next", queue: [item(4, 1, true), item(4, 2), item(7, 1)] },
      [{ type: "mark", key: "4-2" }],
    ],
    ["Previous on 1, empty queue, nothing", on(1), { type: "previous", queue: [] }, []],
    ["Previous on the first item, nothing", on(9), { type: "previous", queue: [item(9, 1, true), item(10, 1)] }, []],
    ["Previous with no active item, nothing", on(3), { type: "previous", queue: [item(9, 1)] }, []],
    [
      "Previous from the second",
      on(10),
      { type: "previous", queue: [item(9, 1), item(10, 1, true)] },
      [
        { type: "mark", key: "9-1" },
        { type: "navigate", chapter: 9 },
      ],
    ],
    ["a queue row of the chapter playing does nothing", on(9), { type: "queue-item", item: item(9, 1) }, []],
    [
      "a queue row of another chapter opens it",
      on(9),
      { type: "queue-item", item: item(12, 1) },
      [
        { type: "mark", key: "12-1" },
        { type: "navigate", chapter: 12 },
      ],
    ],
    ["end of 114, empty queue, shuffle off, closes", on(114), { type: "ended", queue: [] }, [{ type: "empty" }]],
    [
      "end with shuffle draws another chapter",
      { ...on(5), shuffle: true },
      { type: "ended", queue: [], random: () => 0.5 },
      [{ type: "navigate", chapter: 58 }],
    ],
    [
      "end with a queue ignores shuffle",
      { ...on(5), shuffle: true },
      { type: "ended", queue: [item(9, 1)] },
      [
        { type: "mark", key: "9-1" },
        { type: "navigate", chapter: 9 },
      ],
    ],
  ])("%s", (_n, from, action, want) => {
    expect(run(from, action).effects).toEqual(want);
  });

  it("Next to a second item of the chapter keeps the track and the mark holds", () => {
    const queue = [item(4, 1, true), item(4, 2), item(7, 1)];
    const got = run(on(4), { type: "next", queue });
    expect(got.state.track).not.toBeNull();
    expect(isPlaying(got.state)).toBe(true);
    expect(queueMark([item(4, 1), item(4, 2, true), item(7, 1)], 4, "track")).toBeUndefined();
  });

  it("a queue [4, 4, 7] plays 4 twice, then opens 7", () => {
    let s = on(4);
    const first = run(s, { type: "ended", queue: [item(4, 1, true), item(4, 2), item(7, 1)] });
    // the second 4 is marked and the chapter starts again on arrival
    expect(kinds(first.effects)).toEqual(["mark", "play-source"]);
    expect(first.effects[0]).toEqual({ type: "mark", key: "4-2" });
    s = run(first.state, { type: "element-played" }).state;
    const second = run(s, { type: "ended", queue: [item(4, 1), item(4, 2, true), item(7, 1)] });
    expect(second.effects).toEqual([
      { type: "mark", key: "7-1" },
      { type: "navigate", chapter: 7 },
    ]);
  });

  it("the end runs once per source; the element's pause and play keep the buttons in step", () => {
    const once = run(on(5), { type: "ended", queue: [] }, { type: "ended", queue: [] });
    expect(kinds(once.effects)).toEqual(["navigate"]);
    const paused = run(playing(), { type: "element-paused" });
    expect(paused.state.phase).toBe("paused");
    expect(run(paused.state, { type: "element-played" }).state.phase).toBe("playing");
  });
});

describe("the stall watchdog's restart", () => {
  const restart: PlayerAction[] = [{ type: "stall-restart" }, { type: "element-paused" }];
  it.each<[string, PlayerState, PlayerAction[], Partial<PlayerState> & { effects: string[] }]>([
    ["its own pause keeps the buttons on pause", playing(), restart, { phase: "playing", restarting: true, effects: ["restart"] }],
    [
      "its play ends it; a pause after is the user's",
      playing(),
      [...restart, { type: "element-played" }, { type: "element-paused" }],
      { phase: "paused", restarting: false, effects: ["restart"] },
    ],
    [
      "a press meanwhile pauses, which drops its play",
      playing(),
      [...restart, { type: "play-pressed" }],
      { phase: "paused", restarting: false, effects: ["restart", "pause"] },
    ],
    [
      "a refused play leaves it paused",
      playing(),
      [...restart, { type: "restart-failed" }],
      { phase: "paused", restarting: false, effects: ["restart"] },
    ],
    [
      "none while paused",
      run(playing(), { type: "play-pressed" }).state,
      [{ type: "stall-restart" }],
      { phase: "paused", restarting: false, effects: [] },
    ],
    [
      "closing meanwhile ends it",
      playing(),
      [...restart, { type: "closed" }, { type: "restart-failed" }],
      { phase: "closed", restarting: false, effects: ["restart", "empty"] },
    ],
  ])("%s", (_n, from, actions, want) => {
    const { effects: wantEffects, ...fields } = want;
    const got = run(from, ...actions);
    expect(kinds(got.effects)).toEqual(wantEffects);
    expect(got.state).toMatchObject(fields);
  });
});

describe("closePlayer", () => {
  it("empties the element, hides the bar and keeps start on arrival from starting again", () => {
    const got = run({ ...playing(), arrival: { wanted: true, blocked: false, leaving: false } }, { type: "closed" });
    expect(got.effects).toEqual([{ type: "empty" }]);
    expect(got.state).toMatchObject({ phase: "closed", track: null });
  });

  it("closing while it loads drops the pending start's answer", () => {
    const loading = run(
      page(1, 7001, { path: null, arrival: true }),
      { type: "play-pressed" },
      { type: "path-resolved", ticket: 1, path: null },
    );
    expect(isLoading(loading.state)).toBe(true);
    const closed = run(
      loading.state,
      { type: "closed" },
      { type: "source-resolved", ticket: 1, source: { kind: "local", path: "/late.mp3" } },
    );
    expect(kinds(closed.effects)).toEqual(["empty"]);
    expect(closed.state).toMatchObject({ phase: "closed", track: null });
    expect(isLoading(closed.state)).toBe(false);
    // Started again by hand, it plays.
    expect(kinds(run(closed.state, { type: "play-pressed" }).effects)).toEqual(["resolve-path"]);
  });
});

describe("changeReciter", () => {
  it("with a stored chapter playing, starts the new reciter's file, not the old one's", () => {
    const got = run(playing(2, 7001), { type: "reciter-changed", reciter: 7002 });
    expect(got.effects).toEqual([
      { type: "save-reciter", reciter: 7002 },
      { type: "prefetch-path", ticket: 1, chapter: 2, reciter: 7002 },
      { type: "empty" },
      { type: "resolve-path", ticket: 2, chapter: 2, reciter: 7002 },
    ]);
    expect(got.state).toMatchObject({ reciter: 7002, phase: "resolving", track: null, prefetched: null });
  });

  it("while paused restarts in the new voice; without a track only refreshes the prefetched path", () => {
    const paused = run(playing(), { type: "play-pressed" }, { type: "reciter-changed", reciter: 7 });
    expect(kinds(paused.effects)).toEqual(["pause", "save-reciter", "prefetch-path", "empty", "resolve-path"]);
    const idle = run(page(), { type: "reciter-changed", reciter: 7 });
    expect(kinds(idle.effects)).toEqual(["save-reciter", "prefetch-path"]);
    expect(run(idle.state, { type: "prefetched", ticket: 0, path: "/old" }).state.prefetched).toBeNull();
  });

  it.each<[string, PlayerAction]>([
    ["a menu choice", { type: "reciter-changed", reciter: 7002 }],
    ["the settings' answer", { type: "reciter-settled", reciter: 7002 }],
  ])("%s during a pending download drops its result and starts in the new voice", (_n, change) => {
    const loading = run(page(1, 7001, { path: null }), { type: "play-pressed" }, { type: "path-resolved", ticket: 1, path: null });
    const got = run(loading.state, change, { type: "source-resolved", ticket: 1, source: { kind: "local", path: "/old.mp3" } });
    expect(got.effects.at(-1)).toEqual({ type: "resolve-path", ticket: 2, chapter: 1, reciter: 7002 });
    expect(got.effects.some((e) => e.type === "play-source")).toBe(false);
  });
});

describe("volume, mute and repeat", () => {
  it("mute and repeat last while the bar is shown: closed and started again, the element plays at the volume shown", () => {
    const muted = run(playing(), { type: "toggle-mute" }, { type: "toggle-repeat" });
    expect(muted.state).toMatchObject({ muted: true, repeat: true, volume: 0.8 });
    const again = run(muted.state, { type: "closed" }, { type: "play-pressed" });
    expect(again.state).toMatchObject({ muted: false, repeat: false, volume: 0.8 });
  });

  it("the volume at 0 mutes; the mute button then keeps it at 0", () => {
    const zero = run(playing(), { type: "set-volume", volume: 0 });
    expect(zero.state).toMatchObject({ volume: 0, muted: true });
    expect(run(zero.state, { type: "toggle-mute" }).state).toMatchObject({ volume: 0, muted: false });
  });
});

describe("track title and queue marks", () => {
  it("late details rename the track; artists stay without a translated name", () => {
    const bare = { ...initialPlayerState(1, 7001), element: true, prefetched: { reciter: 7001, path: "/p" } };
    const s = run(bare, { type: "play-pressed" }, { type: "details", names: { name_simple: "Al-Fatihah", translated_name: null } });
    expect(s.state.track).toEqual({ title: "1. Al-Fatihah", artists: "Recitation" });
  });

  it.each<[string, QueueItem[], number, "opened" | "track", string | null | undefined]>([
    ["opening marks the chapter's first item", [item(3, 1, true), item(4, 1), item(4, 2)], 4, "opened", "4-1"],
    ["opening without an item of the chapter clears a mark", [item(3, 1, true)], 4, "opened", null],
    ["opening without any mark changes nothing", [item(3, 1)], 4, "opened", undefined],
    ["an active item of the chapter keeps its mark", [item(4, 1), item(4, 2, true)], 4, "opened", undefined],
    ["while a track plays the chapter's item is marked", [item(4, 1)], 4, "track", "4-1"],
    ["while a track plays a mark of another chapter stays without an item", [item(3, 1, true)], 4, "track", undefined],
  ])("%s", (_n, queue, chapter, when, want) => {
    expect(queueMark(queue, chapter, when)).toBe(want);
  });

  const withQueue = (s: PlayerState, queue: QueueItem[]): PlayerState => ({ ...s, queue });
  it.each<[string, PlayerState, PlayerAction[], PlayerEffect[]]>([
    [
      "the page's first queue marks the chapter's first item",
      page(4),
      [{ type: "queue", queue: [item(3, 1, true), item(4, 1), item(4, 2)] }],
      [{ type: "mark", key: "4-1" }],
    ],
    [
      "the page's first queue clears another chapter's mark",
      page(4),
      [{ type: "queue", queue: [item(3, 1, true)] }],
      [{ type: "mark", key: null }],
    ],
    ["a later queue marks nothing while no track is loaded", withQueue(page(4), []), [{ type: "queue", queue: [item(4, 1)] }], []],
    [
      "a start that loads the track marks the chapter's item",
      withQueue(page(4), [item(4, 1)]),
      [{ type: "play-pressed" }],
      [
        { type: "play-source", ticket: 1, source: { kind: "local", path: "/audio/4_7001.mp3" } },
        { type: "mark", key: "4-1" },
      ],
    ],
    [
      "a queue that changes while a track is loaded marks the chapter's item",
      withQueue(playing(4), []),
      [{ type: "queue", queue: [item(3, 1, true), item(4, 1)] }],
      [{ type: "mark", key: "4-1" }],
    ],
    [
      "a mark on the chapter's second item holds",
      withQueue(playing(4), []),
      [{ type: "queue", queue: [item(4, 1), item(4, 2, true)] }],
      [],
    ],
    [
      "a paused track keeps marking",
      withQueue(run(playing(4), { type: "play-pressed" }).state, []),
      [{ type: "queue", queue: [item(4, 1)] }],
      [{ type: "mark", key: "4-1" }],
    ],
  ])("%s", (_n, from, actions, want) => {
    expect(run(from, ...actions).effects).toEqual(want);
  });
});

describe("seek bar fill", () => {
  it.each([
    [0, 0, 0],
    [15, 30, 50],
    [45, 30, 100],
    [5, Number.NaN, 0],
  ])("position %d of %d fills %d %%", (p, d, want) => {
    expect(progressPercent(p, d)).toBe(want);
  });
});
