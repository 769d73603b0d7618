import { describe, expect, it } from "vitest";
import { paletteScore } from "@/app/(site)/palette-filter";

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
