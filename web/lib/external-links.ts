// The two outside addresses of the front end and the one way to open them.
import { openUrl } from "./bridge";

/** The project's source-code page. */
export const SOURCE_URL = "https://github.com/vantorelle/vantorelle";
/** The project's website. */
export const WEBSITE_URL = "https://vantorelle.app";

/**
 * Asks the host to open an address in the system's default program. Fire-and-forget: a refusal
 * or failure of the host is swallowed, so it never reaches the page as an unhandled rejection.
 */
export function openExternal(url: string): void {
  try {
    openUrl(url).catch(() => {});
  } catch {
    // nothing to report: the page stays as it is
  }
}
