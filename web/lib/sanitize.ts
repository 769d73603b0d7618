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
  return DOMPurify.sanitize(html, {
    ADD_TAGS: ["tajweed"],
    ADD_ATTR: ["foot_note"],
    FORBID_TAGS: ["style", "form"],
  });
}
