// Draws the pictures from the SVG sources below: the emblem (public/icon.ico, one 256x256 PNG
// inside an icon container), and the originals of the open book (images/quran.png) and the
// bowing figure (images/prayer.png, images/prayerwhite.png), which scripts/size-pictures.mjs
// sizes for the pages at every build. Renders with the system Chromium; the results are
// committed, so builds never run this. Usage: node scripts/draw-images.mjs [chromium path]
import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const publicDir = join(dirname(fileURLToPath(import.meta.url)), "..", "public");
const imagesDir = join(dirname(fileURLToPath(import.meta.url)), "..", "images");
const browserPath = process.argv[2] ?? "/usr/bin/chromium";

const GOLD = "#b59043";

/** The circular emblem: light calligraphy on a dark disc inside a gold ornamental ring. */
export function emblemSvg(size) {
  const petals = Array.from({ length: 24 }, (_, i) => {
    const a = (i * 360) / 24;
    return `<ellipse cx="128" cy="12.5" rx="4.2" ry="7.5" transform="rotate(${a} 128 128)" fill="url(#goldDeep)"/>`;
  }).join("");
  const dots = Array.from({ length: 24 }, (_, i) => {
    const a = (i * 360) / 24 + 7.5;
    return `<circle cx="128" cy="22" r="1.8" transform="rotate(${a} 128 128)" fill="#f6e3a8"/>`;
  }).join("");
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="gold" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#f1d58a"/><stop offset="0.45" stop-color="${GOLD}"/><stop offset="1" stop-color="#7a5a22"/>
    </linearGradient>
    <linearGradient id="goldDeep" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#e9c873"/><stop offset="1" stop-color="#8c6a2c"/>
    </linearGradient>
    <radialGradient id="disc" cx="0.45" cy="0.4" r="0.7">
      <stop offset="0" stop-color="#2a2a2a"/><stop offset="0.7" stop-color="#0d0d0d"/><stop offset="1" stop-color="#000"/>
    </radialGradient>
  </defs>
  ${petals}
  <circle cx="128" cy="128" r="114" fill="url(#gold)"/>
  ${dots}
  <circle cx="128" cy="128" r="101" fill="#3b2c10"/>
  <circle cx="128" cy="128" r="98" fill="url(#disc)"/>
  <circle cx="128" cy="128" r="91" fill="none" stroke="${GOLD}" stroke-width="1.4" stroke-dasharray="2 3"/>
  <g fill="none" stroke="#f7f3ea" stroke-linecap="round" stroke-linejoin="round">
    <path d="M70 150 C 84 178, 150 184, 186 150 C 196 140, 196 128, 188 122" stroke-width="9"/>
    <path d="M100 78 L 100 146" stroke-width="8"/>
    <path d="M128 70 L 128 150" stroke-width="8"/>
    <path d="M156 88 C 170 92, 176 106, 166 118 C 158 126, 146 124, 144 114" stroke-width="7"/>
    <path d="M78 116 C 72 126, 76 140, 90 142" stroke-width="6"/>
  </g>
  <g fill="#f7f3ea">
    <circle cx="114" cy="168" r="5"/><circle cx="128" cy="168" r="5"/>
    <path d="M150 60 l 8 -8 l 8 8 l -8 8 z"/>
    <circle cx="84" cy="100" r="4.5"/>
  </g>
</svg>`;
}

function bookSvg() {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="2500" height="2500" viewBox="0 0 1000 1000">
  <defs>
    <linearGradient id="cover" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#1f6b4a"/><stop offset="1" stop-color="#0e3d2a"/>
    </linearGradient>
    <linearGradient id="pageL" x1="1" y1="0" x2="0" y2="0">
      <stop offset="0" stop-color="#e8dcc0"/><stop offset="0.25" stop-color="#fbf5e6"/><stop offset="1" stop-color="#f3ead3"/>
    </linearGradient>
    <linearGradient id="pageR" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#e8dcc0"/><stop offset="0.25" stop-color="#fbf5e6"/><stop offset="1" stop-color="#f3ead3"/>
    </linearGradient>
  </defs>
  <path d="M60 330 C 230 270, 400 290, 500 350 C 600 290, 770 270, 940 330 L 940 820 C 770 770, 600 780, 500 850 C 400 780, 230 770, 60 820 Z" fill="url(#cover)"/>
  <path d="M90 300 C 250 245, 410 265, 500 330 L 500 810 C 410 750, 250 735, 90 785 Z" fill="url(#pageL)" stroke="#c9b58a" stroke-width="3"/>
  <path d="M910 300 C 750 245, 590 265, 500 330 L 500 810 C 590 750, 750 735, 910 785 Z" fill="url(#pageR)" stroke="#c9b58a" stroke-width="3"/>
  <g fill="none" stroke="${GOLD}" stroke-width="6">
    <path d="M140 330 C 260 292, 390 305, 460 350 L 460 740 C 390 700, 260 690, 140 722 Z"/>
    <path d="M860 330 C 740 292, 610 305, 540 350 L 540 740 C 610 700, 740 690, 860 722 Z"/>
  </g>
  <g stroke="#3a3226" stroke-width="7" stroke-linecap="round" opacity="0.75">
    ${[0, 1, 2, 3, 4, 5, 6, 7]
      .map((i) => {
        const y = 400 + i * 40;
        return `<path d="M180 ${y - 6 + i * 1.5} C 260 ${y - 22}, 360 ${y - 14}, 430 ${y + 6}"/><path d="M570 ${y + 6} C 640 ${y - 14}, 740 ${y - 22}, 820 ${y - 6 + i * 1.5}"/>`;
      })
      .join("")}
  </g>
  <circle cx="300" cy="350" r="16" fill="${GOLD}"/><circle cx="700" cy="350" r="16" fill="${GOLD}"/>
  <path d="M500 330 L 500 810" stroke="#b8a47a" stroke-width="6"/>
  <path d="M485 820 L 485 930 L 500 905 L 515 930 L 515 820 Z" fill="#a3262a"/>
</svg>`;
}

function prayerSvg(colour) {
  // A figure bowing in prayer, facing right: legs upright, back level, hands on the knees.
  return `<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1024" viewBox="0 0 1024 1024">
  <g fill="none" stroke="${colour}" stroke-linecap="round" stroke-linejoin="round">
    <path d="M335 445 L 675 440" stroke-width="112"/>
    <path d="M335 470 L 360 872" stroke-width="104"/>
    <path d="M640 470 C 560 560, 470 620, 392 660" stroke-width="52"/>
    <path d="M360 892 L 470 892" stroke-width="48"/>
  </g>
  <circle cx="772" cy="404" r="64" fill="${colour}"/>
</svg>`;
}

/** An icon container holding one PNG image (sizes up to 256 are written as 0). */
export function icoFromPng(png, size) {
  const header = Buffer.alloc(6 + 16);
  header.writeUInt16LE(0, 0); // reserved
  header.writeUInt16LE(1, 2); // type: icon
  header.writeUInt16LE(1, 4); // one image
  header.writeUInt8(size >= 256 ? 0 : size, 6);
  header.writeUInt8(size >= 256 ? 0 : size, 7);
  header.writeUInt8(0, 8); // no palette
  header.writeUInt8(0, 9);
  header.writeUInt16LE(1, 10); // colour planes
  header.writeUInt16LE(32, 12); // bits per pixel
  header.writeUInt32LE(png.length, 14);
  header.writeUInt32LE(22, 18); // image data offset
  return Buffer.concat([header, png]);
}

async function render(browser, svg, size) {
  const page = await browser.newPage({ viewport: { width: size, height: size }, deviceScaleFactor: 1 });
  await page.setContent(`<!doctype html><html><body style="margin:0;background:transparent">${svg}</body></html>`);
  const png = await page.locator("svg").screenshot({ omitBackground: true, type: "png" });
  await page.close();
  return png;
}

async function main() {
  const browser = await chromium.launch({
    executablePath: browserPath,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
  try {
    writeFileSync(join(publicDir, "icon.ico"), icoFromPng(await render(browser, emblemSvg(256), 256), 256));
    writeFileSync(join(imagesDir, "quran.png"), await render(browser, bookSvg(), 2500));
    writeFileSync(join(imagesDir, "prayer.png"), await render(browser, prayerSvg("#000"), 1024));
    writeFileSync(join(imagesDir, "prayerwhite.png"), await render(browser, prayerSvg("#fff"), 1024));
  } finally {
    await browser.close();
  }
  console.log("images written to public/ and images/");
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
