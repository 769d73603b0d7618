// Scrolls a verse block into view as soon as it is in the document.

/** Delay before timed check n + 1, after n failed retries; null once the attempt is over. */
export function retryDelay(retries: number): number | null {
  if (retries < 49) return 0;
  if (retries < 99) return 16;
  if (retries < 200) return 50;
  return null;
}

const FIRST_CHECK_MS = 50;

/**
 * Looks for the element whose id is the verse key after every change of the document and on a
 * schedule of timed checks, scrolls it to the middle of the view once found, and returns the
 * action that cancels the attempt.
 */
export function scrollVerseIntoView(verseKey: string): () => void {
  let done = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let retries = 0;

  const finish = () => {
    done = true;
    observer.disconnect();
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const check = (): boolean => {
    if (done) return false;
    const el = document.getElementById(verseKey);
    if (!el) return false;
    el.scrollIntoView({ behavior: "smooth", block: "center" });
    finish();
    return true;
  };
  const observer = new MutationObserver(() => {
    check();
  });
  observer.observe(document.body, { childList: true, subtree: true });

  const timed = () => {
    timer = null;
    if (check() || done) return;
    const delay = retryDelay(retries);
    if (delay === null) {
      finish();
      return;
    }
    retries += 1;
    timer = setTimeout(timed, delay);
  };
  timer = setTimeout(timed, FIRST_CHECK_MS);

  return finish;
}
