import { preload } from "react-dom";
import { ARABIC_FONT_FILE, LATIN_FONT_FILES, SURAH_NAME_FONT_URL } from "./fonts";

const WOFF2 = { as: "font", type: "font/woff2", crossOrigin: "anonymous" } as const;

/** Head preloads of a document: the Latin font files (unless left out) and the chapter-name font. */
export function preloadFonts({ latin }: { latin: boolean }): void {
  if (latin) for (const href of LATIN_FONT_FILES) preload(href, WOFF2);
  preload(SURAH_NAME_FONT_URL, { as: "font", type: "font/ttf", crossOrigin: "anonymous" });
}

/** The verse text's face, asked for while the reader's first answers are on their way. */
export function preloadArabicFont(): void {
  preload(ARABIC_FONT_FILE, WOFF2);
}
