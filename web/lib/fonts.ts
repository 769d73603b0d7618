/** Host of the chapter-name ligature font, the one font the pages load from outside. */
export const SURAH_NAME_FONT_URL = "https://static-cdn.tarteel.ai/qul/fonts/surah-names/v4/surah-name-v4.ttf";

/** The Latin subsets of the two local families, preloaded by every page but the not-found one. */
export const LATIN_FONT_FILES = ["/fonts/inter-latin-wght-normal.woff2", "/fonts/geist-mono-latin-wght-normal.woff2"];

/** The face of the Quran's text (Arabic blocks only), first in every stack that shows Arabic. */
export const ARABIC_FONT_FAMILY = "Scheherazade New";
export const ARABIC_FONT_FILE = "/fonts/scheherazade-new-arabic-400-normal.woff2";
