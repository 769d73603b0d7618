// Runs the unit tests (Vitest) and the page tests (headless Chromium against web/out), then
// prints one summary line. Exits non-zero when anything failed or could not run.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const bin = (name) => join(root, "node_modules", ".bin", name);

function run(cmd, args, { timeoutMs }) {
  return new Promise((resolve) => {
    let output = "";
    const child = spawn(cmd, args, { cwd: root, env: { ...process.env, FORCE_COLOR: "0" } });
    const timer = setTimeout(() => {
      output += `\n${cmd} timed out after ${timeoutMs / 1000} s\n`;
      child.kill("SIGKILL");
    }, timeoutMs);
    const tee = (stream, sink) =>
      stream.on("data", (d) => {
        output += d;
        sink.write(d);
      });
    tee(child.stdout, process.stdout);
    tee(child.stderr, process.stderr);
    child.on("close", (code) => {
      clearTimeout(timer);
      resolve({ code: code ?? 1, output });
    });
  });
}

const work = mkdtempSync(join(tmpdir(), "vantorelle-web-tests-"));
const results = [];

try {
  const unitJson = join(work, "unit.json");
  const unit = await run(
    bin("vitest"),
    ["run", "--reporter=default", "--reporter=json", `--outputFile.json=${unitJson}`],
    { timeoutMs: 180_000 },
  );
  let unitCounts = { passed: 0, failed: 0 };
  try {
    const report = JSON.parse(readFileSync(unitJson, "utf8"));
    unitCounts = { passed: report.numPassedTests, failed: report.numFailedTests };
  } catch {
    // no report: counted as a failed run below
  }
  results.push({ name: "unit", ok: unit.code === 0 && unitCounts.passed > 0, ...unitCounts });

  // Every page test carries its own bound; a whole file is bounded only by this run's limit.
  const pages = await run(
    process.execPath,
    ["--test", "--test-reporter=tap", "tests/pages/"],
    { timeoutMs: 600_000 },
  );
  const count = (label) => Number(pages.output.match(new RegExp(`^# ${label} (\\d+)$`, "m"))?.[1] ?? 0);
  results.push({ name: "pages", ok: pages.code === 0 && count("pass") > 0, passed: count("pass"), failed: count("fail") });
} finally {
  rmSync(work, { recursive: true, force: true });
}

console.log("\n---- web test summary ----");
for (const r of results) {
  console.log(`${r.name.padEnd(6)} ${r.ok ? "ok    " : "FAILED"} ${r.passed} passed, ${r.failed} failed`);
}
const passed = results.reduce((n, r) => n + r.passed, 0);
const failed = results.reduce((n, r) => n + r.failed, 0);
console.log(`${passed} passed, ${failed} failed`);
process.exit(results.every((r) => r.ok) ? 0 : 1);
