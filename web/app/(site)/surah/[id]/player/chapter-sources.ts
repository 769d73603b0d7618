// Where a chapter's recording comes from when it is not on disk yet: the whole file stored into
// the audio cache, or the stream address of the recitation service.
import { invoke } from "@/lib/bridge";
import { FOREVER_TTL, cachedInvoke } from "@/lib/cache";

function isStreamAddress(url: unknown): url is string {
  if (typeof url !== "string") return false;
  try {
    const p = new URL(url).protocol;
    return p === "https:" || p === "http:";
  } catch {
    return false;
  }
}

// Downloads waiting for their answer, by chapter and reciter. A page that is rebuilt while its
// start waits (the route's transition can replace a page just shown), or a start taken again
// after a close, joins the waiting download instead of fetching the whole chapter a second time.
const downloads = new Map<string, Promise<string>>();

export function storeChapter(chapterId: number, reciterId: number): Promise<string> {
  const key = `${chapterId}:${reciterId}`;
  let pending = downloads.get(key);
  if (!pending) {
    pending = invoke<string>("cache_chapter_audio", { chapterId, reciterId });
    downloads.set(key, pending);
    const done = () => downloads.delete(key);
    pending.then(done, done);
  }
  return pending;
}

export async function streamAddress(chapterId: number, reciterId: number): Promise<string> {
  const a = await cachedInvoke<{ audio_url?: unknown }>("get_chapter_audio", { chapterId, reciterId }, FOREVER_TTL);
  if (!isStreamAddress(a?.audio_url)) throw new Error("Missing audio URL in response");
  return a.audio_url;
}
