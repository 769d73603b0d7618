import { describe, expect, it } from "vitest";
import { paletteScore, rankPalette } from "@/app/(site)/palette-filter";

const ENTRIES = ["Read", "Listen", "Prayer Times", "GitHub", "Settings", "Website"];
const matching = (typed: string) =>
  ENTRIES.map((e) => [e, paletteScore(e, typed)] as const)
    .filter(([, s]) => s > 0)
    .sort((a, b) => b[1] - a[1])
    .map(([e]) => e);

describe("paletteScore", () => {
  it.each([
    ["", ENTRIES],
    ["set", ["Settings"]],
    ["d", ["Read"]],
    ["zzz", []],
    ["SETT", ["Settings"]],
    ["tim", ["Prayer Times"]],
    ["pt", ["Prayer Times"]],
    ["i", ["Listen", "Prayer Times", "GitHub", "Settings", "Website"]],
    ["te", ["Listen", "Website", "Prayer Times"]],
  ])("%j matches %j, best first", (typed, want) => {
    expect(matching(typed)).toEqual(want);
  });

  it("letters out of order do not match (no transpositions)", () => {
    expect(paletteScore("Listen", "set")).toBe(0);
    expect(paletteScore("Website", "set")).toBe(0);
  });

  it("ranks a prefix over a word start over an inner run over scattered letters", () => {
    const prefix = paletteScore("Times", "ti");
    const word = paletteScore("Prayer Times", "ti");
    const inner = paletteScore("Settings", "ti");
    const scattered = paletteScore("Website", "wt");
    expect(prefix).toBeGreaterThan(word);
    expect(word).toBeGreaterThan(inner);
    expect(inner).toBeGreaterThan(scattered);
    expect(scattered).toBeGreaterThan(0);
  });
});

describe("rankPalette", () => {
  const GROUPS = [
    { heading: "Navigation", entries: ["Read", "Listen", "Prayer Times"] },
    { heading: "Links", entries: ["GitHub", "Settings", "Website"] },
  ];
  const shown = (typed: string) => rankPalette(GROUPS, (e: string) => e, typed).map((g) => [g.heading, g.entries]);

  it.each([
    [
      "",
      [
        ["Navigation", ["Read", "Listen", "Prayer Times"]],
        ["Links", ["GitHub", "Settings", "Website"]],
      ],
    ],
    [
      "s",
      [
        ["Links", ["Settings", "Website"]],
        ["Navigation", ["Listen", "Prayer Times"]],
      ],
    ],
    [
      "se",
      [
        ["Links", ["Settings", "Website"]],
        ["Navigation", ["Listen"]],
      ],
    ],
    ["si", [["Links", ["Website", "Settings"]]]],
    [
      "t",
      [
        ["Navigation", ["Prayer Times", "Listen"]],
        ["Links", ["GitHub", "Settings", "Website"]],
      ],
    ],
    // equal best scores keep the given order, of groups and of entries
    [
      "e",
      [
        ["Navigation", ["Read", "Listen", "Prayer Times"]],
        ["Links", ["Settings", "Website"]],
      ],
    ],
    ["zzz", []],
  ])("%j shows %j", (typed, want) => {
    expect(shown(typed)).toEqual(want);
  });

  it("leaves the given groups as they were", () => {
    const before = structuredClone(GROUPS);
    rankPalette(GROUPS, (e: string) => e, "s");
    expect(GROUPS).toEqual(before);
  });
});
