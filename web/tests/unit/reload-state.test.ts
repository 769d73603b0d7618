import { afterEach, describe, expect, it } from "vitest";
import {
  parsePlaces,
  placeToRestore,
  routeOf,
  searchWithoutPlay,
  storePlace,
  storedPlaces,
  verseAtMiddle,
} from "@/app/(site)/surah/[id]/reload-state";
import { READING_PLACE_KEY } from "@/lib/storage-keys";

describe("the address without its start", () => {
  it.each([
    ["?play=true", ""],
    ["?verse=2:5&play=true", "?verse=2:5"],
    ["?play=true&verse=2%3A5", "?verse=2%3A5"],
    ["?a=1&play=true&b=&play=false", "?a=1&b="],
    ["?pla%79=true&replay=true", "?replay=true"],
    ["?verse=2:5", "?verse=2:5"],
    ["", ""],
    ["?%E0%A4=1&play=true", "?%E0%A4=1"],
  ])("%s gives %j", (search, kept) => {
    expect(searchWithoutPlay(search)).toBe(kept);
  });
});

describe("the place brought back when a chapter page opens", () => {
  const base: Parameters<typeof placeToRestore>[0] = {
    route: "/surah/2",
    chapter: 2,
    documentPath: "/surah/2",
    firstInDocument: true,
    hostLoad: null,
    places: { "/surah/2": "2:21", "/surah/3": "3:4" },
  };
  it.each<[string, Partial<typeof base>, string | null]>([
    ["the document loaded again at the route", {}, "2:21"],
    ["its address written with a trailing slash", { documentPath: "/surah/2/" }, "2:21"],
    ["its address written as the exported file", { documentPath: "/surah/2.html" }, "2:21"],
    ["a later chapter page of the same document (a navigation)", { firstInDocument: false }, null],
    ["the page loaded again by the host", { hostLoad: "reload" }, "2:21"],
    ["a navigation the host made in a fresh document", { hostLoad: "navigation" }, null],
    ["a document loaded at another route", { documentPath: "/home" }, null],
    ["a document loaded at another chapter", { documentPath: "/surah/3" }, null],
    ["no known document address", { documentPath: null }, null],
    ["nothing kept for the route", { places: { "/surah/3": "3:4" } }, null],
    ["a kept verse of another chapter", { places: { "/surah/2": "3:4" } }, null],
    ["a kept value that is no verse key", { places: { "/surah/2": "2:21<x>" } }, null],
  ])("%s", (_, change, expected) => {
    expect(placeToRestore({ ...base, ...change })).toBe(expected);
  });

  it("reads kept places leniently", () => {
    expect(parsePlaces(null)).toEqual({});
    expect(parsePlaces("not json")).toEqual({});
    expect(parsePlaces("[1]")).toEqual({});
    expect(parsePlaces('{"/surah/2": "2:3", "/surah/4": 7}')).toEqual({ "/surah/2": "2:3" });
    expect(routeOf("/")).toBe("/");
    expect(routeOf("/surah/9/index.html")).toBe("/surah/9");
  });
});

describe("the kept places", () => {
  afterEach(() => sessionStorage.clear());

  it("keeps one verse per route and forgets a route's alone", () => {
    storePlace("/surah/2", "2:21");
    storePlace("/surah/3/", "3:1");
    storePlace("/surah/2", "2:22");
    expect(storedPlaces()).toEqual({ "/surah/2": "2:22", "/surah/3": "3:1" });
    storePlace("/surah/3", null);
    expect(JSON.parse(sessionStorage.getItem(READING_PLACE_KEY)!)).toEqual({ "/surah/2": "2:22" });
  });

  it("starts afresh from a damaged entry", () => {
    sessionStorage.setItem(READING_PLACE_KEY, "{broken");
    storePlace("/surah/2", "2:1");
    expect(storedPlaces()).toEqual({ "/surah/2": "2:1" });
  });
});

describe("the verse at the middle of the view", () => {
  // Blocks of 100 px from `top`, 20 px apart.
  const blocks = (count: number, top: number) =>
    Array.from({ length: count }, (_, i) => {
      const el = document.createElement("div");
      el.setAttribute("data-verse", `2:${i + 1}`);
      const t = top + i * 120;
      el.getBoundingClientRect = () => ({ top: t, bottom: t + 100 }) as DOMRect;
      return el;
    });

  it.each([
    ["the block across the middle", 0, 250, "2:3"],
    ["the next block when the middle falls in a gap", 0, 230, "2:3"],
    ["the first block when the list starts below the middle", 500, 400, "2:1"],
    ["the last block when the list ends above the middle", -2000, 400, "2:10"],
  ])("%s", (_, top, middle, expected) => {
    expect(verseAtMiddle(blocks(10, top), middle)).toBe(expected);
  });

  it("is none without blocks", () => {
    expect(verseAtMiddle([], 400)).toBeNull();
  });
});
