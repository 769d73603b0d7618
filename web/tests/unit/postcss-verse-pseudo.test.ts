import postcss from "postcss";
import { describe, expect, it } from "vitest";
// eslint-disable-next-line @typescript-eslint/no-require-imports
const plugin = require("../../scripts/postcss-verse-pseudo.cjs");

describe("reset pseudo-elements kept out of verse blocks", () => {
  it.each([
    ["*,::backdrop,::after,::before", "*,::backdrop,:not([data-verse] *)::after,:not([data-verse] *)::before"],
    ["*, :after, :before", "*,:not([data-verse] *)::after,:not([data-verse] *)::before"],
    ["span.end:before", "span.end:before"],
    ["a::before, .x", "a::before, .x"],
    ["*", "*"],
  ])("%s", (selector, expected) => {
    expect(plugin.rewrite(selector)).toBe(expected);
  });

  it("rewrites the rules of a style sheet and leaves their declarations", async () => {
    const out = await postcss([plugin()]).process(
      "@layer base{*,::after,::before{box-sizing:border-box;margin:0}}span.end:before{content:'x'}",
      { from: undefined },
    );
    expect(out.css).toBe(
      "@layer base{*,:not([data-verse] *)::after,:not([data-verse] *)::before{box-sizing:border-box;margin:0}}span.end:before{content:'x'}",
    );
  });
});
