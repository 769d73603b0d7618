/**
 * Starts a media element once its source's metadata has loaded.
 *
 * WebKitGTK's media back end buffers the whole recording to a file on disk when play() is asked
 * before the source has loaded. Its level reports reach the page's thread late: a stale low one
 * pauses the pipeline "for buffering", and the final 100 % can be handled while that pause is
 * still under way and is then dropped; the download being over, no report follows, and the
 * element stays unpaused, waiting and silent. Asked after the metadata, play() leaves the
 * recording streamed through its address (seeks by range), without that on-disk buffering.
 *
 * Resolves as play() does; rejects with an AbortError once the signal aborts, the source changes
 * or goes, and with a NotSupportedError (the element's error set) when the source fails to load.
 */
export function playWhenLoaded(el: HTMLMediaElement, signal?: AbortSignal): Promise<void> {
  const aborted = () => new DOMException("The start was interrupted.", "AbortError");
  if (signal?.aborted) return Promise.reject(aborted());
  const play = () => {
    try {
      return el.play() ?? Promise.resolve();
    } catch (err) {
      return Promise.reject(err);
    }
  };
  if (el.readyState >= HTMLMediaElement.HAVE_METADATA && !el.error) return play();

  const src = el.getAttribute("src");
  return new Promise<void>((resolve, reject) => {
    const stop = () => {
      el.removeEventListener("loadedmetadata", onLoaded);
      el.removeEventListener("error", onError);
      el.removeEventListener("emptied", onEmptied);
      signal?.removeEventListener("abort", onAbort);
    };
    const replaced = () => el.getAttribute("src") !== src;
    const onAbort = () => {
      stop();
      reject(aborted());
    };
    const onLoaded = () => {
      stop();
      if (replaced()) reject(aborted());
      else play().then(resolve, reject);
    };
    const onError = () => {
      stop();
      if (replaced()) reject(aborted());
      else reject(new DOMException(el.error?.message || "The recording could not be loaded.", "NotSupportedError"));
    };
    // The element's own source change fires "emptied" too, with the source still the same.
    const onEmptied = () => {
      if (replaced()) onAbort();
    };
    el.addEventListener("loadedmetadata", onLoaded);
    el.addEventListener("error", onError);
    el.addEventListener("emptied", onEmptied);
    signal?.addEventListener("abort", onAbort);
  });
}
