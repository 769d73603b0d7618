import { describe, expect, it } from "vitest";
import { sanitizeServiceHtml } from "@/lib/sanitize";

describe("sanitizeServiceHtml", () => {
  it.each([
    ["keeps tajweed elements and their classes", '<tajweed class="ghunnah">نّ</tajweed>', '<tajweed class="ghunnah">نّ</tajweed>'],
    ["keeps the verse-end marker", 'a <span class="end">٣</span>', 'a <span class="end">٣</span>'],
    ["keeps footnote marks", 'word<sup foot_note="77">1</sup>', 'word<sup foot_note="77">1</sup>'],
    ["drops script elements", "a<script>alert(1)</script>b", "ab"],
    ["drops event-handler attributes", '<span class="end" onclick="x()">1</span>', '<span class="end">1</span>'],
    ["drops links, keeps their text", '<a href="javascript:x()">t</a>', "t"],
    ["drops images", 'a<img src="x" onerror="x()">b', "ab"],
    [
      "keeps emphasis and line breaks",
      "<em>a</em><b>b</b><i>c</i><strong>d</strong><br>",
      "<em>a</em><b>b</b><i>c</i><strong>d</strong><br>",
    ],
    ["passes text without mark-up unchanged", "In the Name of Allah, 2 > 1", "In the Name of Allah, 2 > 1"],
    ["still cleans an entity-only text", "a &amp; b", "a &amp; b"],
  ])("%s", (_name, input, output) => {
    expect(sanitizeServiceHtml(input)).toBe(output);
  });
});
