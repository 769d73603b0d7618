import { describe, expect, it } from "vitest";
import { sanitizeServiceHtml } from "@/lib/sanitize";

describe("sanitizeServiceHtml", () => {
  it.each([
    ["keeps tajweed elements and their classes", '<tajweed class="ghunnah">نّ</tajweed>', '<tajweed class="ghunnah">نّ</tajweed>'],
    ["keeps the verse-end marker", 'a <span class="end">٣</span>', 'a <span class="end">٣</span>'],
    ["keeps footnote marks", 'word<sup foot_note="77">1</sup>', 'word<sup foot_note="77">1</sup>'],
    ["drops script elements", 'a<script>alert(1)</script>b', "ab"],
    ["drops event-handler attributes", '<span class="end" onclick="x()">1</span>', '<span class="end">1</span>'],
    ["drops script addresses", '<a href="javascript:x()">t</a>', "<a>t</a>"],
    ["drops handlers on images", '<img src="x" onerror="x()">', '<img src="x">'],
    ["passes text without mark-up unchanged", "In the Name of Allah, 2 > 1", "In the Name of Allah, 2 > 1"],
    ["still cleans an entity-only text", "a &amp; b", "a &amp; b"],
  ])("%s", (_name, input, output) => {
    expect(sanitizeServiceHtml(input)).toBe(output);
  });
});
