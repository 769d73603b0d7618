// Answers of real shape for the chapter reader and player page tests.
import { fileHarness } from "./harness.mjs";

const WORDS = ["بِسْمِ", "ٱللَّهِ", "ٱلرَّحْمَـٰنِ", "ٱلرَّحِيمِ", "ٱلْحَمْدُ", "لِلَّهِ", "رَبِّ", "ٱلْعَـٰلَمِينَ"];

export const NAMES = Array.from({ length: 114 }, (_, i) =>
  i === 0 ? "Al-Fatihah" : i === 1 ? "Al-Baqarah" : i === 113 ? "An-Nas" : `Chapter${i + 1}`,
);

export function chapterRecord(id) {
  return {
    id,
    name_simple: NAMES[id - 1],
    name_arabic: `سورة ${id}`,
    verses_count: id === 2 ? 286 : 7,
    revelation_place: "makkah",
    translated_name: { name: id === 1 ? "The Opener" : `Meaning ${id}` },
  };
}

export const CHAPTERS = Array.from({ length: 114 }, (_, i) => chapterRecord(i + 1));

function words(n, seed) {
  return Array.from({ length: n }, (_, i) => WORDS[(i + seed) % WORDS.length]).join(" ");
}

/** Verses of a chapter: chapter 2 has 286 verses of 21 words (about 6,000 word spans). */
export function versesOf(chapter, count = chapter === 2 ? 286 : 7, perVerse = chapter === 2 ? 21 : 4) {
  return Array.from({ length: count }, (_, i) => ({
    verse_key: `${chapter}:${i + 1}`,
    arabic: words(perVerse, i),
    translation:
      i === 0
        ? 'In the Name of Allah<sup foot_note="77">1</sup>, the Most Merciful[2], ever Merciful3 indeed 45'
        : `Translation of verse ${i + 1}`,
  }));
}

/** Tajweed text: verse 1 with its own span.end, the others without one. */
export function tajweedOf(chapter, count = chapter === 2 ? 286 : 7) {
  return Array.from({ length: count }, (_, i) => ({
    verse_key: `${chapter}:${i + 1}`,
    text_uthmani_tajweed:
      i === 0
        ? `بِسْمِ <tajweed class="ham_wasl">ٱ</tajweed>للَّهِ <span class="end">1</span>`
        : `<tajweed class="ghunnah">نّ</tajweed>اسِ ${WORDS[i % WORDS.length]}`,
  }));
}

/** Word-audio entries of all three address forms for chapter 1, verse 1. */
export function wordAudioOf(chapter) {
  return [
    { verse_key: `${chapter}:1`, word_position: 1, audio_url: "wbw/001_001_001.mp3" },
    { verse_key: `${chapter}:1`, word_position: 2, audio_url: "//audio.example.org/wbw/001_001_002.mp3" },
    { verse_key: `${chapter}:1`, word_position: 3, audio_url: "https://audio.example.org/wbw/001_001_003.mp3" },
    { verse_key: `${chapter}:1`, word_position: 4, audio_url: "http://audio.example.org/wbw/plain.mp3" },
  ];
}

export const RECITATIONS = [
  ...Array.from({ length: 10 }, (_, i) => ({
    id: 7001 + i,
    reciter_name: `Built-in ${i + 1}`,
    translated_name: { name: `Built-in ${i + 1}` },
    name: null,
    style: null,
  })),
  { id: 7, reciter_name: "Service Reciter", translated_name: null, name: null, style: "Murattal" },
  { id: 9, reciter_name: null, translated_name: null, name: null, style: null },
];

export const SETTINGS = {
  city: "Dubai",
  country: "UAE",
  method: 2,
  theme: "dark",
  reminders_enabled: false,
  reminder_minutes: 10,
  last_surah: 1,
  reciter_id: 7,
  tajweed_enabled: false,
  translations_enabled: true,
  prayer_notifications_enabled: false,
  selected_azan: "Makkah",
  azan_volume: 0.5,
};

/** Per-chapter answers keyed by argument JSON, for the fake host. */
function perChapter(key, make, chapters) {
  return { byArgs: Object.fromEntries(chapters.map((c) => [JSON.stringify({ [key]: c }), make(c)])) };
}

export function readerFixtures(overrides = {}) {
  const chapters = [1, 2, 3, 113, 114];
  return {
    get_settings: SETTINGS,
    get_chapters: CHAPTERS,
    get_chapter: perChapter("id", chapterRecord, chapters),
    get_verses_by_chapter: perChapter("chapterId", (c) => versesOf(c), chapters),
    get_verses_tajweed: perChapter("chapterId", (c) => tajweedOf(c), chapters),
    get_verses_words_audio: perChapter("chapterId", wordAudioOf, chapters),
    get_recitations: RECITATIONS,
    get_chapter_audio_path: null,
    save_settings: null,
    ...overrides,
  };
}

/** A WAV file of silence, seconds long (8 kHz, 8-bit mono). */
export function silentWav(seconds) {
  const rate = 8000;
  const n = Math.round(seconds * rate);
  const b = Buffer.alloc(44 + n, 128);
  b.write("RIFF", 0);
  b.writeUInt32LE(36 + n, 4);
  b.write("WAVEfmt ", 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate, 28);
  b.writeUInt16LE(1, 32);
  b.writeUInt16LE(8, 34);
  b.write("data", 36);
  b.writeUInt32LE(n, 40);
  return b;
}

/** Serves silentWav files for the fake host's asset addresses: path "<seconds>s.wav". */
export function audioRoutes(extra) {
  return async (context) => {
    await context.route("http://127.0.0.1:9/**", (route) => {
      const path = decodeURIComponent(new URL(route.request().url()).pathname);
      const m = /([\d.]+)s\.wav$/.exec(path);
      if (!m) return route.fulfill({ status: 404, body: "" });
      const body = silentWav(Number(m[1]));
      const range = /^bytes=(\d+)-(\d*)$/.exec(route.request().headers().range ?? "");
      if (!range) return route.fulfill({ status: 200, contentType: "audio/wav", headers: { "accept-ranges": "bytes" }, body });
      const start = Number(range[1]);
      const end = range[2] ? Math.min(Number(range[2]), body.length - 1) : body.length - 1;
      return route.fulfill({
        status: 206,
        contentType: "audio/wav",
        headers: { "accept-ranges": "bytes", "content-range": `bytes ${start}-${end}/${body.length}` },
        body: body.subarray(start, end + 1),
      });
    });
    if (extra) await extra(context);
  };
}

/** Records every word/chapter Audio object the page creates and stubs play(). */
export function recordAudio() {
  window.__audioUrls = [];
  const Native = window.Audio;
  window.Audio = function (url) {
    window.__audioUrls.push(url);
    const a = new Native();
    a.play = () => Promise.resolve();
    return a;
  };
}

/** The calls of the reader's entry, in the order the page makes them. */
export const READER_CALLS = [
  "get_settings",
  "get_verses_by_chapter",
  "get_chapter",
  "get_verses_tajweed",
  "get_chapter_audio_path",
  "get_verses_words_audio",
  "get_settings",
  "get_recitations",
  "get_chapters",
];

export const verseBlocks = (page) => page.locator("[data-verse]");

/**
 * One browser for the calling file's tests; openReader(path, fixtures, options) opens a page of the
 * reader whose audio elements are recorded (options as the harness's open takes them).
 */
export function readerHarness() {
  const harness = fileHarness();
  return (path, fixtures, options = {}) =>
    harness().open(path, { hostOptions: { fixtures }, routes: (context) => context.addInitScript(recordAudio), ...options });
}
