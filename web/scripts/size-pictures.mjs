// Writes the palette's pictures into public/ at three times the 24 px they are shown at (sharp
// on dense screens), from the large originals in images/ that scripts/draw-images.mjs draws.
// Runs before every build, with ImageMagick's convert; the same originals give the same bytes.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const SHOWN_PX = 24;
const SIZE = SHOWN_PX * 3;
const PICTURES = ["quran.png", "prayer.png", "prayerwhite.png"];

mkdirSync(join(root, "public"), { recursive: true });
for (const name of PICTURES) {
  const args = [join(root, "images", name), "-resize", `${SIZE}x${SIZE}`, "-strip"];
  // no time chunks: a rebuild packs the same table
  args.push("-define", "png:exclude-chunks=date,time", `PNG32:${join(root, "public", name)}`);
  try {
    execFileSync("convert", args, { stdio: ["ignore", "ignore", "pipe"] });
  } catch (e) {
    const detail =
      e.code === "ENOENT" ? "ImageMagick's convert is not installed" : String(e.stderr ?? e.message).trim();
    throw new Error(`cannot size ${name}: ${detail}`, { cause: e });
  }
}
console.log(`pictures: ${PICTURES.join(", ")} written to public/ at ${SIZE} px`);
