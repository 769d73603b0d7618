/**
 * Notes a failure the page has handled (the page stays usable) in the developer console, with
 * its lead text. A warning, not an error: nothing is broken for the user.
 */
export function reportFailure(lead: string, err: unknown): void {
  console.warn(lead, err);
}

/** True for the rejection of a play() that a newer source or a pause interrupted. */
export function isAbort(err: unknown): boolean {
  return typeof err === "object" && err !== null && (err as { name?: unknown }).name === "AbortError";
}

/** The message of an error object, else the value's text form. */
export function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}
