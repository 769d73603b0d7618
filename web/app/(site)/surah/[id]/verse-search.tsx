"use client";

import { AnimatePresence, motion } from "motion/react";
import { SearchIcon, X } from "lucide-react";
import { useRouter } from "next/navigation";
import { useCallback, useEffect, useRef, useState } from "react";
import { Command, CommandItem, CommandList } from "@/components/ui/command";
import { Input } from "@/components/ui/input";
import { FOREVER_TTL, cachedInvoke, forgetCached } from "@/lib/cache";
import { chapterOfKey, toArabicDigits, verseNumber } from "@/lib/reader-text";
import { sanitizeServiceHtml, serviceText } from "@/lib/sanitize";
import { joinTajweedHtml } from "@/lib/tajweed-joiners";
import { scrollVerseIntoView } from "./scroll-verse";

export interface SearchHit {
  verse_key: string;
  text: string;
  translations?: { text?: string }[];
}

interface TajweedVerse {
  verse_key: string;
  text_uthmani_tajweed: string;
}

const SEARCH_DELAY_MS = 300;
const BLUR_HIDE_MS = 200;
const SAME_CHAPTER_SCROLL_MS = 2000;

function hitArabic(hit: SearchHit, tajweed: Record<string, string>, tajweedOn: boolean): string {
  if (tajweedOn && tajweed[hit.verse_key] !== undefined)
    return joinTajweedHtml(sanitizeServiceHtml(tajweed[hit.verse_key]));
  const end = `<span class="end">${toArabicDigits(verseNumber(hit.verse_key))}</span>`;
  return `${sanitizeServiceHtml(hit.text ?? "")}${sanitizeServiceHtml(end)}`;
}

/** The search over the whole scripture, with its results panel. */
export function VerseSearch({ chapter, tajweedOn }: { chapter: number; tajweedOn: boolean }) {
  const router = useRouter();
  const [text, setText] = useState("");
  const [results, setResults] = useState<SearchHit[] | null>(null);
  const [searching, setSearching] = useState(false);
  const [shownFlag, setShownFlag] = useState(false);
  const [tajweed, setTajweed] = useState<Record<string, string>>({});
  const inputRef = useRef<HTMLInputElement>(null);
  const searchSeq = useRef(0);
  const batchSeq = useRef(0);
  const blurTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancelScroll = useRef<(() => void) | null>(null);

  // Only the answer of the latest search text is applied.
  const runSearch = useCallback((query: string) => {
    const seq = ++searchSeq.current;
    if (query.trim() === "") {
      setResults(null);
      setShownFlag(false);
      setSearching(false);
      return;
    }
    setSearching(true);
    cachedInvoke<{ results?: SearchHit[] }>("search_verses", { query }, FOREVER_TTL).then(
      (answer) => {
        if (seq !== searchSeq.current) return;
        const hits = Array.isArray(answer?.results) ? answer.results : [];
        setResults(hits);
        setShownFlag(hits.length > 0);
        setSearching(false);
      },
      () => {
        if (seq !== searchSeq.current) return;
        setResults(null);
        setSearching(false);
      },
    );
  }, []);

  useEffect(() => {
    const timer = setTimeout(() => runSearch(text), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text, runSearch]);

  // The hits' tajweed text while the switch is on; only the latest batch is applied, and a
  // batch that misses some of its keys is not kept in the cache.
  useEffect(() => {
    if (!tajweedOn || !results || results.length === 0) return;
    const seq = ++batchSeq.current;
    const verseKeys = results.map((r) => r.verse_key);
    const args = { verseKeys };
    cachedInvoke<TajweedVerse[]>("get_verses_tajweed_batch", args, FOREVER_TTL).then(
      (list) => {
        const answer = Array.isArray(list) ? list : [];
        if (answer.length < verseKeys.length) forgetCached("get_verses_tajweed_batch", args);
        if (seq !== batchSeq.current) return;
        const map: Record<string, string> = {};
        for (const v of answer)
          if (v && typeof v.text_uthmani_tajweed === "string") map[v.verse_key] = v.text_uthmani_tajweed;
        setTajweed(map);
      },
      () => {},
    );
  }, [tajweedOn, results]);

  useEffect(
    () => () => {
      searchSeq.current += 1;
      batchSeq.current += 1;
      if (blurTimer.current) clearTimeout(blurTimer.current);
      cancelScroll.current?.();
    },
    [],
  );

  const hide = () => {
    setShownFlag(false);
    setSearching(false);
    searchSeq.current += 1;
  };
  const clear = () => {
    setText("");
    hide();
  };

  const choose = (key: string) => {
    clear();
    // the keys (Home, End, the arrows) act on the page again, not on the emptied box
    inputRef.current?.blur();
    const c = chapterOfKey(key);
    if (c === chapter) {
      cancelScroll.current?.();
      cancelScroll.current = scrollVerseIntoView(key, { lookForMs: SAME_CHAPTER_SCROLL_MS });
    } else if (Number.isFinite(c)) {
      router.push(`/surah/${c}?verse=${encodeURIComponent(key)}`);
    }
  };

  const visible = (shownFlag || searching) && text.trim() !== "";

  return (
    <motion.div
      className="absolute top-4 right-6 z-20"
      initial={{ opacity: 0, x: 20 }}
      animate={{ opacity: 1, x: 0 }}
      transition={{ duration: 0.5 }}
    >
      <div className="relative w-72">
        <SearchIcon
          size={15}
          className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-muted-foreground"
        />
        <Input
          ref={inputRef}
          value={text}
          placeholder="Search verses..."
          aria-label="Search verses"
          className="h-10 rounded-xl pr-8 pl-9"
          onChange={(e) => {
            if (blurTimer.current) clearTimeout(blurTimer.current);
            setText(e.target.value);
          }}
          onKeyDown={(e) => {
            if (e.key === "Escape") clear();
          }}
          onBlur={() => {
            if (blurTimer.current) clearTimeout(blurTimer.current);
            blurTimer.current = setTimeout(hide, BLUR_HIDE_MS);
          }}
          onFocus={() => {
            if (blurTimer.current) clearTimeout(blurTimer.current);
          }}
        />
        {text && (
          <button
            type="button"
            aria-label="Clear search"
            className="absolute top-1/2 right-2 -translate-y-1/2 rounded p-1 text-muted-foreground hover:text-foreground"
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => {
              clear();
              inputRef.current?.focus();
            }}
          >
            <X size={12} />
          </button>
        )}
      </div>
      <AnimatePresence>
        {visible && (
          <motion.div
            data-search-panel=""
            className="absolute right-0 mt-2 w-96 overflow-hidden rounded-2xl border bg-popover text-popover-foreground shadow-xl"
            initial={{ opacity: 0, y: 8, scale: 0.98 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            exit={{ opacity: 0, y: 8, scale: 0.98 }}
            transition={{ duration: 0.2, ease: [0.23, 1, 0.32, 1] }}
            onMouseDown={(e) => e.preventDefault()}
          >
            {searching ? (
              <p className="px-4 py-3 text-sm text-muted-foreground">Searching...</p>
            ) : (
              <Command shouldFilter={false} className="rounded-none p-1">
                <CommandList className="max-h-96">
                  {(results ?? []).map((hit) => (
                    <CommandItem key={hit.verse_key} value={hit.verse_key} onSelect={() => choose(hit.verse_key)}>
                      <div className="flex w-full flex-col gap-1" data-hit={hit.verse_key}>
                        <span className="text-xs font-medium text-muted-foreground">
                          {toArabicDigits(hit.verse_key)}
                        </span>
                        <span
                          dir="rtl"
                          className="quran-text text-lg leading-relaxed"
                          dangerouslySetInnerHTML={{ __html: hitArabic(hit, tajweed, tajweedOn) }}
                        />
                        <span className="line-clamp-2 text-xs text-muted-foreground">
                          {serviceText(hit.translations?.[0]?.text ?? "")}
                        </span>
                      </div>
                    </CommandItem>
                  ))}
                </CommandList>
              </Command>
            )}
          </motion.div>
        )}
      </AnimatePresence>
    </motion.div>
  );
}
