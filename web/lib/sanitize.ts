import DOMPurify from "dompurify";

/**
 * Cleans HTML from the scripture service before it is shown: scripts, event-handler attributes
 * and script addresses go, and so does anything else the sanitiser does not allow (frames,
 * meta elements) together with style sheets and forms; the service's own mark-up (tajweed
 * elements with their classes, span.end, sup) stays.
 * Without a DOM to parse with (prerendering) nothing is let through.
 */
export function sanitizeServiceHtml(html: string): string {
  if (!DOMPurify.isSupported) return "";
  // Without "<" or "&" a text holds no mark-up: it shows the same as the sanitiser's output.
  if (!/[<&]/.test(html)) return html;
  return DOMPurify.sanitize(html, {
    ADD_TAGS: ["tajweed"],
    ADD_ATTR: ["foot_note"],
    FORBID_TAGS: ["style", "form"],
  });
}
