// Completes the static export after "next build": the not-found document is served under both
// of its names, "/404.html" and "/_not-found.html", and the landing page opened by its file name
// ("/index.html") takes the route "/" before any page script reads it.
import { copyFileSync, existsSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const out = join(dirname(fileURLToPath(import.meta.url)), "..", "out");
const notFound = join(out, "404.html");
if (!existsSync(notFound)) throw new Error(`no not-found document at ${notFound}`);
copyFileSync(notFound, join(out, "_not-found.html"));
console.log("export: /_not-found.html written");

// Runs first in <head>: the router and the prerendered markup then agree on "/".
const ROOT_ROUTE =
  '<script>if(location.pathname==="/index.html")history.replaceState(history.state,"","/"+location.search+location.hash)</script>';
const landing = join(out, "index.html");
const html = readFileSync(landing, "utf8");
if (!html.includes(ROOT_ROUTE)) {
  const at = html.indexOf("<head>");
  if (at < 0) throw new Error(`no <head> in ${landing}`);
  writeFileSync(landing, html.slice(0, at + 6) + ROOT_ROUTE + html.slice(at + 6));
  console.log("export: /index.html opens as the route /");
}
