// Text helpers of the chapter reader: digits, translation cleaning, word spans and
// word-audio addresses.
import { sanitizeServiceHtml } from "./sanitize";
import { joinAcrossTajweed } from "./tajweed-joiners";

/** Host of the word-by-word recordings (the back end builds its word addresses on it). */
export const WORD_AUDIO_HOST = "verses.quran.com";

/** Each ASCII digit becomes its Arabic-Indic form (U+0660 + d); every other character stays. */
export function toArabicDigits(text: string): string {
  return text.replace(/[0-9]/g, (d) => String.fromCharCode(0x0660 + d.charCodeAt(0) - 48));
}

/** The verse number of a key ("2:255" gives "255"); empty when the key has no ":". */
export function verseNumber(verseKey: string): string {
  const parts = verseKey.split(":");
  return parts.length > 1 ? parts[1] : "";
}

/** The chapter number before the ":" of a verse key, NaN when it does not read. */
export function chapterOfKey(verseKey: string): number {
  const head = verseKey.split(":")[0];
  return /^\d+$/.test(head) ? Number(head) : Number.NaN;
}

/** Footnote marks and stray reference numbers removed from a translation's HTML. */
export function cleanTranslation(html: string): string {
  return html
    .replace(/<sup[^>]*>.*?<\/sup>/g, "")
    .replace(/\[\d+\]/g, "")
    .replace(/([a-zA-Z.,;:\u0600-\u06FF]+)(\d+)\b/g, "$1")
    .replace(/\s\d+\b/g, "");
}

/** Every mark-up tag removed; the result is shown as text. */
export function stripTags(html: string): string {
  return html.replace(/<[^>]*>/g, "");
}

/**
 * The playable address of a word recording: "//" gets "https:" in front, "wbw/" the word-audio
 * host. Only https addresses are played; anything else gives null.
 */
export function wordAudioUrl(address: string): string | null {
  let url = address;
  if (url.startsWith("//")) url = `https:${url}`;
  else if (url.startsWith("wbw/")) url = `https://${WORD_AUDIO_HOST}/${url}`;
  try {
    return new URL(url).protocol === "https:" ? url : null;
  } catch {
    return null;
  }
}

/** Seconds a verse's key line waits before it enters: 0.04 s per index, at most 1 s. */
export function verseEntranceDelay(index: number): number {
  return Math.min(0.04 * index, 1);
}

let template: HTMLTemplateElement | null = null;

function splitTextNodes(parent: Node): void {
  let child = parent.firstChild;
  while (child) {
    const next = child.nextSibling;
    if (child.nodeType === Node.TEXT_NODE) {
      const text = child.nodeValue ?? "";
      if (/\s/.test(text)) {
        const pieces = text.split(/(\s+)/).filter((p) => p.length > 0);
        const doc = child.ownerDocument!;
        for (const piece of pieces) parent.insertBefore(doc.createTextNode(piece), child);
        parent.removeChild(child);
      }
    } else if (child.nodeType === Node.ELEMENT_NODE) {
      splitTextNodes(child);
    }
    child = next;
  }
}

function escapeText(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/\u00a0/g, "&nbsp;");
}

/** Text escaped for an element's content or a quoted attribute value. */
export function escapeHtml(text: string): string {
  return escapeText(text).replace(/"/g, "&quot;");
}

/** The same result for a text without mark-up, built as a string (no parsing, no sanitising). */
function buildPlainVerseHtml(text: string, verseKey: string): string {
  let position = 0;
  let out = "";
  for (const piece of text.split(/(\s+)/)) {
    if (piece === "") continue;
    if (/^\s+$/.test(piece)) {
      out += escapeText(piece);
      continue;
    }
    position += 1;
    out += `<span data-word-position="${position}" title="${escapeHtml(`${verseKey}:${position}`)}">${escapeText(piece)}</span>`;
  }
  return `${out}<span class="end-join"> <span class="end">${toArabicDigits(verseNumber(verseKey))}</span></span>`;
}

/**
 * Keeps each verse-end marker on the line of the word before it: the marker and the white space
 * before it go into an end-join box, which breaks no line. The marker is found at the top level
 * or as the only content of a word (which keeps its span).
 */
function joinEnds(body: DocumentFragment): void {
  for (const end of body.querySelectorAll("span.end")) {
    let carrier: Node = end;
    while (carrier.parentNode && carrier.parentNode !== body) carrier = carrier.parentNode;
    if (carrier.textContent !== end.textContent) continue;
    const space = carrier.previousSibling;
    if (space?.nodeType !== Node.TEXT_NODE || (space.nodeValue ?? "").trim() !== "") continue;
    const join = body.ownerDocument.createElement("span");
    join.className = "end-join";
    space.replaceWith(join);
    join.append(space, carrier);
  }
}

/**
 * The verse's HTML with every word wrapped in a span carrying data-word-position and the title
 * "<key>:<position>", and the verse-end marker holding the verse number in Arabic-Indic digits.
 * The word spans' look comes from the style sheet (one rule, not an inline style per word).
 * The service text passes through the sanitiser first.
 */
export function buildVerseHtml(html: string, verseKey: string): string {
  if (typeof document === "undefined") return "";
  if (!/[<&]/.test(html)) return buildPlainVerseHtml(html, verseKey);
  return buildMarkedVerseHtml(html, verseKey);
}

/** The parsing form, for service text with mark-up. Exported for the tests. */
export function buildMarkedVerseHtml(html: string, verseKey: string): string {
  if (typeof document === "undefined") return "";
  template ??= document.createElement("template");
  template.innerHTML = sanitizeServiceHtml(html);
  const body = template.content;
  const doc = template.ownerDocument;
  joinAcrossTajweed(body);
  splitTextNodes(body);

  const groups: Node[][] = [];
  let current: Node[] = [];
  for (let node = body.firstChild; node; node = node.nextSibling) {
    if (node.nodeType === Node.TEXT_NODE && (node.nodeValue ?? "").trim() === "") {
      if (current.length) groups.push(current);
      current = [];
    } else {
      current.push(node);
    }
  }
  if (current.length) groups.push(current);

  let position = 0;
  for (const group of groups) {
    position += 1;
    const span = doc.createElement("span");
    span.setAttribute("data-word-position", String(position));
    span.setAttribute("title", `${verseKey}:${position}`);
    body.insertBefore(span, group[0]);
    for (const node of group) span.appendChild(node);
  }

  const number = toArabicDigits(verseNumber(verseKey));
  const ends = body.querySelectorAll("span.end");
  if (ends.length) {
    ends.forEach((end) => {
      end.textContent = number;
    });
  } else {
    body.appendChild(doc.createTextNode(" "));
    const end = doc.createElement("span");
    end.className = "end";
    end.textContent = number;
    body.appendChild(end);
  }
  joinEnds(body);
  const out = doc.createElement("div");
  out.appendChild(body);
  const result = out.innerHTML;
  template.innerHTML = "";
  return result;
}

const builtCache = new Map<string, string>();
const BUILT_CACHE_LIMIT = 2000;

/** buildVerseHtml, computed once per pair of text and verse key. */
export function verseHtml(html: string, verseKey: string): string {
  const key = `${verseKey}\u0000${html}`;
  let built = builtCache.get(key);
  if (built === undefined) {
    built = buildVerseHtml(html, verseKey);
    if (builtCache.size >= BUILT_CACHE_LIMIT) builtCache.clear();
    builtCache.set(key, built);
  }
  return built;
}

/** Width of the verse column in a window of the usual size, in px. */
const VERSE_COLUMN_PX = 720;
/** Line heights of the verse block's parts (text-3xl leading-loose; text-sm leading-relaxed), in px. */
const ARABIC_LINE_PX = 60;
const TRANSLATION_LINE_PX = 22.75;
/** The key line with its bottom margin, and the translation's top margin, in px. */
const KEY_LINE_PX = 32;
const TRANSLATION_MARGIN_PX = 8;
/** Average advance of an Arabic base letter, of a word's gap (space and padding) and of a translation character, in px. */
const ARABIC_LETTER_PX = 18;
const ARABIC_GAP_PX = 12;
const TRANSLATION_CHAR_PX = 7;
/** Combining marks (vowel signs and the like) take no width of their own. */
const COMBINING = /[\u0610-\u061a\u064b-\u065f\u0670\u06d6-\u06ed]/g;

/**
 * The height a verse block is expected to take once laid out, from the length of its texts:
 * the size held for a block that has not been laid out yet.
 */
export function verseBlockEstimate(arabicHtml: string, translation: string, width = VERSE_COLUMN_PX): number {
  const arabic = stripTags(arabicHtml).trim();
  const words = arabic === "" ? 0 : arabic.split(/\s+/).length + 1; // the end marker counts as one
  const letters = arabic.replace(COMBINING, "").replace(/\s+/g, "").length + 2;
  const arabicLines = Math.max(1, Math.ceil((letters * ARABIC_LETTER_PX + words * ARABIC_GAP_PX) / width));
  const text = stripTags(translation).trim();
  const translationPx =
    text === ""
      ? 0
      : TRANSLATION_MARGIN_PX + Math.ceil((text.length * TRANSLATION_CHAR_PX) / width) * TRANSLATION_LINE_PX;
  return Math.round(KEY_LINE_PX + arabicLines * ARABIC_LINE_PX + translationPx);
}
