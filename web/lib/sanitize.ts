import DOMPurify, { type Config, type UponSanitizeAttributeHook } from "dompurify";

/** The elements of the scripture service's mark-up: tajweed rules, the verse-end marker, footnotes, emphasis. */
export const SERVICE_TAGS = ["tajweed", "span", "sup", "em", "b", "i", "strong", "br"];
/** Their attributes: the tajweed rule (or "end") and the footnote's number. */
export const SERVICE_ATTRS = ["class", "foot_note"];

/** The tajweed rules the style sheet colours; any other class of a tajweed element is dropped. */
export const TAJWEED_CLASSES: ReadonlySet<string> = new Set([
  "ham_wasl",
  "laam_shamsiyah",
  "slnt",
  "ghunnah",
  "idgham_ghunnah",
  "idgham_wo_ghunnah",
  "idgham_shafawi",
  "iqlab",
  "ikhafa",
  "ikhafa_shafawi",
  "qalaqah",
  "madda_normal",
  "madda_permissible",
  "madda_obligatory",
  "madda_necessary",
  "idgham_mutajanisayn",
  "idgham_mutaqaribayn",
]);

const CONFIG: Config = {
  ALLOWED_TAGS: SERVICE_TAGS,
  ALLOWED_ATTR: SERVICE_ATTRS,
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
  KEEP_CONTENT: true,
};

/**
 * Class names of the service reach the page only where the page gives them a meaning (a tajweed
 * rule on a tajweed element, "end" on a span): any other name could pick up one of the page's
 * own utility classes (a fixed layer over the window, say).
 */
const keepServiceClasses: UponSanitizeAttributeHook = (node, data) => {
  if (data.attrName !== "class") return;
  const tag = node.nodeName.toLowerCase();
  const kept = data.attrValue
    .split(/\s+/)
    .filter((name) => (tag === "tajweed" ? TAJWEED_CLASSES.has(name) : tag === "span" && name === "end"));
  if (kept.length === 0) data.keepAttr = false;
  else data.attrValue = kept.join(" ");
};

let hooked = false;

function purifier(): typeof DOMPurify | null {
  if (!DOMPurify.isSupported) return null;
  if (!hooked) {
    DOMPurify.addHook("uponSanitizeAttribute", keepServiceClasses);
    hooked = true;
  }
  return DOMPurify;
}

/**
 * Service HTML reduced to the service's own mark-up: the elements and attributes above, every
 * other element replaced by its content (script, style, media and the like dropped whole),
 * every other attribute removed. Without a DOM to parse with (prerendering) nothing is let
 * through.
 */
export function sanitizeServiceHtml(html: string): string {
  const purify = purifier();
  if (!purify) return "";
  // Without "<" or "&" a text holds no mark-up: it shows the same as the sanitiser's output.
  if (!/[<&]/.test(html)) return html;
  return purify.sanitize(html, CONFIG);
}

/** The text of service HTML, without its mark-up and without the content of script and style elements. */
export function serviceText(html: string): string {
  const purify = purifier();
  if (!purify) return "";
  if (!/[<&]/.test(html)) return html;
  return purify.sanitize(html, { ...CONFIG, ALLOWED_TAGS: [], RETURN_DOM_FRAGMENT: true })?.textContent ?? "";
}
