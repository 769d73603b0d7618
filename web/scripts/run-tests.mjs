// Runs the unit tests (Vitest) and the page tests (headless Chromium against web/out), then
// prints one summary line. Exits non-zero when anything failed, was cancelled or could not run.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const bin = (name) => join(root, "node_modules", ".bin", name);

/**
 * node arguments of a page-test run: each test and hook is bounded on its own by the harness
 * (see page-test-bound.mjs), never a file as a whole; a few files at a time, each with its browser.
 */
export function pageTestArgs(...paths) {
  const files = Math.max(1, Math.min(4, Math.floor(availableParallelism() / 2)));
  return [
    "--import",
    join(root, "scripts", "page-test-bound.mjs"),
    "--test",
    "--test-reporter=tap",
    // a timed-out test may leave work behind that would keep its file's process alive
    "--test-force-exit",
    `--test-concurrency=${files}`,
    ...paths,
  ];
}

/** Counts of a TAP run; a cancelled (timed-out) test is a failure; no summary at all is one too. */
export function countTap(output) {
  const count = (label) => {
    const all = [...output.matchAll(new RegExp(`^# ${label} (\\d+)$`, "gm"))];
    return all.length ? Number(all[all.length - 1][1]) : null;
  };
  const pass = count("pass");
  const fail = count("fail");
  const cancelled = count("cancelled");
  if (pass === null || fail === null)
    return { passed: pass ?? 0, failed: Math.max(1, fail ?? 0), cancelled: cancelled ?? 0 };
  return { passed: pass, failed: fail + (cancelled ?? 0), cancelled: cancelled ?? 0 };
}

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

async function main() {
  const work = mkdtempSync(join(tmpdir(), "vantorelle-web-tests-"));
  const results = [];
  try {
    const unitJson = join(work, "unit.json");
    // Vitest bounds each test itself (testTimeout); this only stops a run that hangs outside them.
    const unit = await run(
      bin("vitest"),
      ["run", "--reporter=default", "--reporter=json", `--outputFile.json=${unitJson}`],
      { timeoutMs: 1_800_000 },
    );
    let unitCounts = { passed: 0, failed: 0 };
    try {
      const report = JSON.parse(readFileSync(unitJson, "utf8"));
      unitCounts = { passed: report.numPassedTests, failed: report.numFailedTests };
    } catch {
      // no report: counted as a failed run below
    }
    results.push({
      name: "unit",
      ok: unit.code === 0 && unitCounts.passed > 0 && unitCounts.failed === 0,
      ...unitCounts,
    });

    // The harness bounds each test and hook; this only stops a run that hangs outside them.
    const pages = await run(process.execPath, pageTestArgs("tests/pages/"), { timeoutMs: 1_800_000 });
    const counts = countTap(pages.output);
    results.push({ name: "pages", ok: pages.code === 0 && counts.passed > 0 && counts.failed === 0, ...counts });
  } finally {
    rmSync(work, { recursive: true, force: true });
  }

  console.log("\n---- web test summary ----");
  for (const r of results) {
    const cancelled = r.cancelled ? ` (${r.cancelled} cancelled or timed out)` : "";
    console.log(`${r.name.padEnd(6)} ${r.ok ? "ok    " : "FAILED"} ${r.passed} passed, ${r.failed} failed${cancelled}`);
  }
  const passed = results.reduce((n, r) => n + r.passed, 0);
  const failed = results.reduce((n, r) => n + r.failed, 0);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(results.every((r) => r.ok) ? 0 : 1);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) await main();
