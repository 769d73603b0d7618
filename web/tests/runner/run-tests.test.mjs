// The page-test run: each test and hook bounded on its own, and a cancelled or timed-out test
// counted as a failure.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { countTap, pageTestArgs } from "../../scripts/run-tests.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const fixture = (name) => join(web, "tests", "pages", "fixtures", name);
const T = { timeout: 300_000 };

function runPages(files, boundMs) {
  return new Promise((resolve, reject) => {
    let output = "";
    // A run of its own, not a subtest of this one.
    const { NODE_TEST_CONTEXT, ...env } = process.env;
    const child = spawn(process.execPath, pageTestArgs(...files), {
      cwd: web,
      env: { ...env, VT_PAGE_TEST_TIMEOUT_MS: String(boundMs), FORCE_COLOR: "0" },
    });
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    child.on("error", reject);
    child.on("close", (code) => resolve({ code, output }));
  });
}

describe("countTap", () => {
  it("counts cancelled tests as failed and a run without a summary as one failure", () => {
    const summary = (pass, fail, cancelled) => `TAP version 13\n# tests 9\n# pass ${pass}\n# fail ${fail}\n# cancelled ${cancelled}\n`;
    const cases = [
      [summary(105, 0, 0), { passed: 105, failed: 0, cancelled: 0 }],
      [summary(105, 0, 7), { passed: 105, failed: 7, cancelled: 7 }],
      [summary(3, 2, 1), { passed: 3, failed: 3, cancelled: 1 }],
      ["TAP version 13\nok 1 - x\n", { passed: 0, failed: 1, cancelled: 0 }],
      ["", { passed: 0, failed: 1, cancelled: 0 }],
      // A test's own output that looks like a summary line comes before the run's summary.
      [`# pass 999\n${summary(4, 1, 0)}`, { passed: 4, failed: 1, cancelled: 0 }],
    ];
    for (const [output, expected] of cases) assert.deepEqual(countTap(output), expected, output);
  });
});

describe("page-test run", () => {
  it("bounds each test, not the file, and a test cannot ask for less", T, async () => {
    const { code, output } = await runPages([fixture("bound.fixture.mjs")], 3000);
    assert.notEqual(code, 0, output);
    for (const name of [
      "a quick test passes",
      "a test that asks for less still gets the bound",
      "part 1 of a long file passes",
      "part 2 of a long file passes",
      "part 3 of a long file passes",
    ])
      assert.match(output, new RegExp(`^ *ok \\d+ - ${name}$`, "m"), output);
    assert.match(output, /^ *not ok \d+ - a test longer than the bound is stopped$/m, output);
    assert.match(output, /test timed out after 3000ms/, output);
    assert.deepEqual(countTap(output), { passed: 5, failed: 1, cancelled: 1 });
  });

  it("stops a hook that never ends and counts its tests as failed", T, async () => {
    const { code, output } = await runPages([fixture("hung-hook.fixture.mjs")], 2000);
    assert.notEqual(code, 0, output);
    assert.match(output, /^not ok \d+ - never runs$/m, output);
    assert.equal(countTap(output).passed, 0);
    assert.ok(countTap(output).failed >= 1, output);
  });
});
