// Keeps Arabic letters joined across the edges of inline elements. WebKit shapes each inline
// box's text on its own, so a letter coloured by a tajweed element loses its connection to its
// neighbours; a zero-width joiner on each side of the edge makes both halves take their joined
// forms again. Only edges between two letters that join in print get joiners.

export const ZWJ = "\u200d";

/** Combining marks (vowel signs, Quranic annotation marks): transparent to joining. */
const TRANSPARENT =
  /[\u0610-\u061a\u064b-\u065f\u0670\u06d6-\u06dc\u06df-\u06e4\u06e7\u06e8\u06ea-\u06ed\u08d3-\u08e1\u08e3-\u08ff]/;

/** Letters that join only to the letter before them (alef, dal, ra, waw and their kin). */
const RIGHT_JOINING =
  /[\u0622-\u0625\u0627\u0629\u062f-\u0632\u0648\u0671-\u0673\u0675-\u0677\u0688-\u0699\u06c0\u06c3-\u06cb\u06cd\u06cf\u06d2\u06d3\u06d5\u06ee\u06ef\u0759-\u075b\u076b\u076c\u0771\u0773\u0774\u0778\u0779\u08aa-\u08ac\u08ae\u08b1\u08b2\u08b9]/;

/** Letters of the Arabic blocks that join on both sides: every other one but hamza, the high hamza and the full stop. */
const ARABIC_LETTER = /[\u0620-\u064a\u066e-\u06d5\u06fa-\u06fc\u06ff\u0750-\u077f\u08a0-\u08c9]/;
const NON_JOINING = /[\u0621\u0674\u06d4]/;

/** Tatweel and the joiner itself make their neighbours join. */
const JOIN_CAUSING = /[\u0640\u200d]/;

type Side = "before" | "after";

/** Whether the letter joins towards the side given (the letter before it, or the one after it). */
function joins(letter: string | undefined, side: Side): boolean {
  if (letter === undefined) return false;
  if (JOIN_CAUSING.test(letter)) return true;
  if (!ARABIC_LETTER.test(letter) || NON_JOINING.test(letter)) return false;
  return side === "before" || !RIGHT_JOINING.test(letter);
}

/** The last letter of a text, passing over combining marks; undefined at white space or none. */
function lastLetter(text: string): string | undefined {
  for (let i = text.length - 1; i >= 0; i -= 1) if (!TRANSPARENT.test(text[i])) return text[i];
  return undefined;
}

function firstLetter(text: string): string | undefined {
  for (const ch of text) if (!TRANSPARENT.test(ch)) return ch;
  return undefined;
}

function textNodes(root: Node): Text[] {
  const out: Text[] = [];
  const walker = (root.ownerDocument ?? (root as Document)).createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) out.push(node as Text);
  return out;
}

/** Whether an element edge lies between the two text nodes, one of them inside a tajweed element. */
function tajweedEdgeBetween(a: Text, b: Text): boolean {
  const inTajweed = (t: Text) => t.parentElement?.closest("tajweed") ?? null;
  return a.parentNode !== b.parentNode && (inTajweed(a) !== null || inTajweed(b) !== null);
}

/**
 * Puts a zero-width joiner on both sides of every tajweed element edge that falls inside a word
 * between two joining letters (marks in between are passed over). Works in place on the parsed
 * mark-up; texts already carrying a joiner at that edge are left as they are.
 */
export function joinAcrossTajweed(root: Node): void {
  const texts = textNodes(root).filter((t) => t.data !== "");
  for (let i = 1; i < texts.length; i += 1) {
    const before = texts[i - 1];
    const after = texts[i];
    if (!tajweedEdgeBetween(before, after)) continue;
    if (!joins(lastLetter(before.data), "after") || !joins(firstLetter(after.data), "before")) continue;
    if (!before.data.endsWith(ZWJ)) before.data += ZWJ;
    if (!after.data.startsWith(ZWJ)) after.data = ZWJ + after.data;
  }
}

let template: HTMLTemplateElement | null = null;

/** joinAcrossTajweed on a piece of (already sanitised) mark-up, as mark-up. */
export function joinTajweedHtml(html: string): string {
  if (typeof document === "undefined" || !html.includes("<tajweed")) return html;
  template ??= document.createElement("template");
  template.innerHTML = html;
  joinAcrossTajweed(template.content);
  const out = template.innerHTML;
  template.innerHTML = "";
  return out;
}

/** Whether a joiner of some text other than a verse's lies in the range (a translation's own). */
function foreignJoiner(range: Range): boolean {
  const root = range.commonAncestorContainer;
  const doc = root.ownerDocument ?? (root as Document);
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.currentNode as Node | null; node; node = walker.nextNode()) {
    if (node.nodeType !== Node.TEXT_NODE || !range.intersectsNode(node)) continue;
    if ((node as Text).data.includes(ZWJ) && !node.parentElement?.closest("[data-verse-text]")) return true;
  }
  return false;
}

/**
 * The text a copy of the selection should give: the selected text without the joiners the verse
 * texts carry, or null to leave the copy to the browser (nothing of a verse selected, no joiner,
 * or a joiner that belongs to other text).
 */
export function copiedText(selection: Selection): string | null {
  if (selection.isCollapsed || selection.rangeCount === 0) return null;
  const text = selection.toString();
  if (!text.includes(ZWJ)) return null;
  const ranges = Array.from({ length: selection.rangeCount }, (_, i) => selection.getRangeAt(i));
  if (ranges.some(foreignJoiner)) return null;
  return text.replaceAll(ZWJ, "");
}

let copyListening = false;

/** Copies of verse text give its letters only (once per document; the browser's copy otherwise). */
export function copyVersesWithoutJoiners(doc: Document): void {
  if (copyListening) return;
  copyListening = true;
  doc.addEventListener("copy", (e) => {
    const selection = doc.getSelection();
    const text = selection && copiedText(selection);
    if (text === null || text === undefined || !e.clipboardData) return;
    e.clipboardData.setData("text/plain", text);
    e.preventDefault();
  });
}
