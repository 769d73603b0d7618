// Loaded with --import by the page-test run: every file under tests/pages/ that imports
// "node:test" gets tests/pages/harness.mjs instead, whose test functions bound each test and hook.
import { register } from "node:module";
import { isMainThread } from "node:worker_threads";

const pages = new URL("../tests/pages/", import.meta.url).href;
const harness = new URL("harness.mjs", pages).href;

if (isMainThread) register(import.meta.url);

export async function resolve(specifier, context, next) {
  const parent = context.parentURL ?? "";
  if (specifier === "node:test" && parent.startsWith(pages) && parent !== harness) {
    return { url: harness, shortCircuit: true };
  }
  return next(specifier, context);
}
