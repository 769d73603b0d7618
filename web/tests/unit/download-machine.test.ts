import { describe, expect, it } from "vitest";
import {
  initialGridState,
  reduceGrid,
  type GridAction,
  type GridEffect,
  type GridState,
  type GridTransition,
} from "@/app/(site)/home/download-machine";
import { GRID_RECITER, type Chapter, type DownloadProgress } from "@/app/(site)/home/types";

const chapter = (id: number): Chapter => ({ id, name_simple: `c${id}`, translated_name: null, verses_count: 7 });
const C2 = chapter(2);
const C3 = chapter(3);

/** The state after the actions from `state`, and every effect they gave in order. */
const run = (state: GridState, ...actions: GridAction[]) =>
  actions.reduce<GridTransition>(
    (t, a) => {
      const step = reduceGrid(t.state, a);
      return { state: step.state, effects: [...t.effects, ...step.effects] };
    },
    { state, effects: [] },
  );

const kinds = (effects: GridEffect[]) => effects.map((e) => e.type);

/** The grid once mounted and its first status answer landed: chapter 1 stored, `skipped` declined. */
function grid(skipped: number[] = []) {
  return run(
    initialGridState(),
    { type: "mounted", skipped: new Set(skipped) },
    { type: "status-answer", ticket: 1, reciter: GRID_RECITER, list: [1] },
  ).state;
}

const progress = (over: Partial<DownloadProgress>): DownloadProgress => ({
  chapter_id: 2,
  reciter_id: GRID_RECITER,
  downloaded: 0,
  total: null,
  percent: null,
  bytes_per_second: null,
  status: "downloading",
  ...over,
});

const offering = (c = C2) => run(grid(), { type: "card-opened", chapter: c }).state;
const downloading = (c = C2) => run(offering(c), { type: "download-pressed", dialog: "download" }).state;
const managing = (c = C3) =>
  run(grid(), { type: "card-managed", chapter: c }, { type: "list-answer", ticket: 1, chapter: c.id, list: [7001] }).state;

type Expect = Partial<GridState> & { effects: string[] };

describe("the grid's downloads", () => {
  it.each<[string, GridState, GridAction[], Expect]>([
    [
      "mounting reads the stored set of the grid's reciter",
      initialGridState(),
      [{ type: "mounted", skipped: new Set([9]) }],
      { skipped: new Set([9]), effects: ["ask-status"] },
    ],
    ["a stored card opens in the grid's voice", grid(), [{ type: "card-opened", chapter: chapter(1) }], { effects: ["open-stored"] }],
    ["a declined card opens at once", grid([2]), [{ type: "card-opened", chapter: C2 }], { offered: null, effects: ["navigate"] }],
    [
      "another card offers its download on a fresh panel",
      { ...grid(), error: "old" },
      [{ type: "card-opened", chapter: C2 }],
      { offered: C2, opener: 2, error: null, effects: ["show-progress"] },
    ],
    [
      "a download starts once; a second press waits for its end",
      offering(),
      [
        { type: "download-pressed", dialog: "download" },
        { type: "download-pressed", dialog: "download" },
      ],
      { download: { chapter: C2, reciter: GRID_RECITER, openAfter: true }, effects: ["show-progress", "download"] },
    ],
    [
      "a stored download re-reads the marks, undeclines, closes and opens the chapter",
      { ...downloading(), skipped: new Set([2, 9]) },
      [{ type: "download-done", chapter: 2, reciter: GRID_RECITER }],
      { download: null, offered: null, skipped: new Set([9]), effects: ["ask-status", "write-skipped", "open-stored"] },
    ],
    [
      "a failed download keeps the dialog and shows its text",
      downloading(),
      [{ type: "download-failed", chapter: 2, error: new Error("Audio download returned an error: 404") }],
      { download: null, offered: C2, error: "Audio download returned an error: 404", effects: ["report"] },
    ],
    [
      "Not now declines the chapter and opens it",
      offering(),
      [{ type: "not-now" }],
      { offered: null, skipped: new Set([2]), effects: ["write-skipped", "navigate"] },
    ],
    ["closing the download dialog", offering(), [{ type: "closed", dialog: "download" }], { offered: null, effects: [] }],
    [
      "a complete event of the grid's reciter re-reads the marks, also of a download not started here",
      grid(),
      [{ type: "progress", progress: progress({ chapter_id: 5, status: "complete" }) }],
      { effects: ["offer-progress", "ask-status"] },
    ],
    [
      "other events only reach the progress store",
      grid(),
      [
        { type: "progress", progress: progress({ chapter_id: 5 }) },
        { type: "progress", progress: progress({ chapter_id: 6, reciter_id: 7003, status: "complete" }) },
      ],
      { effects: ["offer-progress", "offer-progress"] },
    ],
    [
      "choosing a reciter re-reads its marks on a fresh panel",
      offering(),
      [{ type: "reciter-chosen", reciter: 7003 }],
      { reciter: 7003, effects: ["ask-status", "show-progress"] },
    ],
    [
      "choosing the reciter in effect asks nothing",
      offering(),
      [{ type: "reciter-chosen", reciter: GRID_RECITER }],
      { reciter: GRID_RECITER, effects: ["show-progress"] },
    ],
    [
      "managing a chapter returns to the grid's reciter and reads its stored reciters",
      { ...grid(), reciter: 7003 },
      [{ type: "card-managed", chapter: C3 }],
      { managed: C3, stored: [], reciter: GRID_RECITER, opener: 3, effects: ["ask-status", "show-progress", "ask-list"] },
    ],
    [
      "a manage download re-reads the list when it is stored, and opens nothing",
      managing(),
      [
        { type: "download-pressed", dialog: "manage" },
        { type: "download-done", chapter: 3, reciter: GRID_RECITER },
      ],
      { download: null, managed: C3, effects: ["show-progress", "download", "ask-status", "write-skipped", "ask-list"] },
    ],
    [
      "a failed manage download re-reads the list too",
      managing(),
      [
        { type: "download-pressed", dialog: "manage" },
        { type: "download-failed", chapter: 3, error: "404" },
      ],
      { download: null, error: "404", effects: ["show-progress", "download", "report", "ask-list"] },
    ],
    [
      "a deletion re-reads the list and the marks",
      managing(),
      [
        { type: "delete-pressed", reciter: 42 },
        { type: "deleted", chapter: 3 },
      ],
      { effects: ["delete", "ask-list", "ask-status"] },
    ],
    [
      "a failed deletion is reported only",
      managing(),
      [
        { type: "delete-pressed", reciter: 42 },
        { type: "delete-failed", error: "busy" },
      ],
      { stored: [7001], effects: ["delete", "report"] },
    ],
    ["closing the manage dialog", managing(), [{ type: "closed", dialog: "manage" }], { managed: null, effects: [] }],
  ])("%s", (_, from, actions, want) => {
    const { effects: wanted, ...fields } = want;
    const { state, effects } = run(from, ...actions);
    expect(state).toMatchObject(fields);
    expect(kinds(effects)).toEqual(wanted);
  });

  it("the starting panel and the download name the chapter and the reciter in effect", () => {
    const { effects } = run(offering(), { type: "reciter-chosen", reciter: 7003 }, { type: "download-pressed", dialog: "download" });
    expect(effects.slice(-2)).toEqual([
      {
        type: "show-progress",
        progress: {
          chapter_id: 2,
          reciter_id: 7003,
          downloaded: 0,
          total: null,
          percent: 0,
          bytes_per_second: null,
          status: "starting",
        },
      },
      { type: "download", chapter: 2, reciter: 7003 },
    ]);
  });

  it("a stored chapter opens in the reciter it was downloaded for, even after another was chosen", () => {
    const { effects } = run(
      downloading(),
      { type: "reciter-chosen", reciter: 7003 },
      { type: "download-done", chapter: 2, reciter: GRID_RECITER },
    );
    const after = effects.filter((e) => e.type === "ask-status" || e.type === "open-stored");
    expect(after).toEqual([
      { type: "ask-status", ticket: 2, reciter: 7003 },
      { type: "ask-status", ticket: 3, reciter: 7003 },
      { type: "open-stored", chapter: 2, reciter: GRID_RECITER },
    ]);
  });

  // Only the latest question's answer counts, and only while it still answers what is shown.
  it.each<[string, GridState, GridAction[], Partial<GridState>]>([
    [
      "a status answer of an older question is dropped",
      grid(),
      [
        { type: "reciter-chosen", reciter: 7003 },
        { type: "reciter-chosen", reciter: 7001 },
        { type: "status-answer", ticket: 2, reciter: 7003, list: [2, 3] },
      ],
      { downloaded: new Set([1]) },
    ],
    [
      "an older status answer landing after the latest is dropped",
      grid(),
      [
        { type: "progress", progress: progress({ status: "complete" }) },
        { type: "progress", progress: progress({ chapter_id: 3, status: "complete" }) },
        { type: "status-answer", ticket: 3, reciter: GRID_RECITER, list: [1, 2, 3] },
        { type: "status-answer", ticket: 2, reciter: GRID_RECITER, list: [1, 2] },
      ],
      { downloaded: new Set([1, 2, 3]) },
    ],
    [
      "the latest status answer sets the marks",
      grid(),
      [
        { type: "reciter-chosen", reciter: 7003 },
        { type: "status-answer", ticket: 2, reciter: 7003, list: [2, 3] },
      ],
      { downloaded: new Set([2, 3]) },
    ],
    [
      "a status answer that is not a list is dropped",
      grid(),
      [
        { type: "progress", progress: progress({ status: "complete" }) },
        { type: "status-answer", ticket: 2, reciter: GRID_RECITER, list: null },
      ],
      { downloaded: new Set([1]) },
    ],
    [
      "a list answer for another chapter is dropped",
      managing(),
      [
        { type: "closed", dialog: "manage" },
        { type: "card-managed", chapter: chapter(4) },
        { type: "list-answer", ticket: 1, chapter: 3, list: [7001, 42] },
      ],
      { stored: [] },
    ],
    [
      "a list answer after the dialog closed is dropped",
      run(grid(), { type: "card-managed", chapter: C3 }).state,
      [
        { type: "closed", dialog: "manage" },
        { type: "list-answer", ticket: 1, chapter: 3, list: [42] },
      ],
      { stored: [] },
    ],
  ])("%s", (_, from, actions, want) => {
    expect(run(from, ...actions).state).toMatchObject(want);
  });
});
