import { describe, expect, it } from "vitest";
import { sanitizeServiceHtml } from "@/lib/sanitize";

describe("sanitizeServiceHtml against hostile service HTML", () => {
  it.each([
    ["frame with a document", 'a<iframe srcdoc="<script>x()</script>"></iframe>b', "ab"],
    ["meta refresh", 'a<meta http-equiv="refresh" content="0;url=https://evil.example">b', "ab"],
    ["style sheet", "a<style>body{display:none}</style>b", "ab"],
    ["form, its content kept", '<form action="https://evil.example"><b>x</b></form>', "<b>x</b>"],
    ["image handler", '<img src="x" onerror="x()" onload="y()">', '<img src="x">'],
  ])("%s", (_n, input, output) => {
    expect(sanitizeServiceHtml(input)).toBe(output);
  });
});
