"use client";

import { motion } from "motion/react";
import { ArrowLeft, FastForward, Languages, Pause, Play } from "lucide-react";
import { useParams, useRouter, useSearchParams } from "next/navigation";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { BarsSpinner } from "@/components/ui/bars-spinner";
import { Toggle } from "@/components/ui/toggle";
import { TooltipProvider } from "@/components/ui/tooltip";
import { invoke } from "@/lib/bridge";
import { FOREVER_TTL, cachedInvoke } from "@/lib/cache";
import { reciterOptions, type Recitation } from "@/lib/player-logic";
import {
  cleanTranslation,
  toArabicDigits,
  verseBlockEstimate,
  verseEntranceDelay,
  wordAudioUrl,
} from "@/lib/reader-text";
import { isAbort, reportFailure } from "@/lib/report";
import { sanitizeServiceHtml } from "@/lib/sanitize";
import { useSmoothScroll } from "@/lib/smooth-scroll";
import { cn } from "@/lib/utils";
import { AudioPlayerBar } from "./player/player-bar";
import { JumpPalette, type ChapterEntry } from "./jump-palette";
import styles from "./reader.module.css";
import { useProgressiveCount } from "./progressive-count";
import { scrollVerseIntoView } from "./scroll-verse";
import { storeReciter, useRecitationPlayer, type ChapterDetails } from "./use-recitation-player";
import { VerseSearch } from "./verse-search";
import { VerseText, type WordClick } from "./verse-text";

export interface Verse {
  verse_key: string;
  arabic: string;
  translation: string;
}

interface TajweedVerse {
  verse_key: string;
  text_uthmani_tajweed: string;
}

interface WordAudioEntry {
  verse_key: string;
  word_position: number;
  audio_url: string;
}

interface Settings {
  reciter_id?: number;
  tajweed_enabled?: boolean;
  translations_enabled?: boolean;
}

export type TajweedMap = Record<string, string>;

function tajweedMapOf(list: unknown): TajweedMap {
  const map: TajweedMap = {};
  if (Array.isArray(list)) {
    for (const v of list as TajweedVerse[]) {
      if (v && typeof v.verse_key === "string" && typeof v.text_uthmani_tajweed === "string")
        map[v.verse_key] = v.text_uthmani_tajweed;
    }
  }
  return map;
}

export default function SurahReaderPage() {
  const { id } = useParams<{ id: string }>();
  const chapter = Number(id);
  return <ChapterReader key={id} chapter={chapter} />;
}

function ChapterReader({ chapter }: { chapter: number }) {
  const router = useRouter();
  const params = useSearchParams();
  const verseParam = params.get("verse");
  const playParam = params.get("play") === "true";
  const [playOnArrival, setPlayOnArrival] = useState(playParam);
  useEffect(() => {
    if (playParam) setPlayOnArrival(true);
  }, [playParam]);

  const [verses, setVerses] = useState<Verse[] | null>(null);
  const [details, setDetails] = useState<ChapterDetails | null>(null);
  const [tajweed, setTajweed] = useState<TajweedMap>({});
  const [recitations, setRecitations] = useState<Recitation[]>([]);
  const [chapters, setChapters] = useState<ChapterDetails[]>([]);
  const [tajweedOn, setTajweedOn] = useState(false);
  const [translationsShown, setTranslationsShown] = useState(true);
  const wordAudio = useRef<Map<string, Map<number, string>>>(new Map());
  const wordPlayer = useRef<HTMLAudioElement | null>(null);

  const player = useRecitationPlayer({ chapter, details, playOnArrival });
  const { settleReciter, open: openPlayer } = player;

  // Opening the page: every call is issued at once, in this order; answers land as they come.
  useEffect(() => {
    let live = true;
    invoke<Settings>("get_settings").then(
      (s) => {
        if (!live || !s?.reciter_id) return;
        settleReciter(s.reciter_id);
        storeReciter(s.reciter_id);
      },
      () => {},
    );
    if (chapter > 0) {
      cachedInvoke<Verse[]>("get_verses_by_chapter", { chapterId: chapter }, FOREVER_TTL).then(
        (v) => live && setVerses(Array.isArray(v) ? v : []),
        (e: unknown) => reportFailure("Failed to load verses:", e),
      );
      cachedInvoke<ChapterDetails>("get_chapter", { id: chapter }, FOREVER_TTL).then(
        (c) => live && setDetails(c),
        (e: unknown) => reportFailure("Failed to load surah:", e),
      );
      cachedInvoke<TajweedVerse[]>("get_verses_tajweed", { chapterId: chapter }, FOREVER_TTL).then(
        (t) => live && setTajweed(tajweedMapOf(t)),
        () => {},
      );
    }
    openPlayer();
    cachedInvoke<WordAudioEntry[]>("get_verses_words_audio", { chapterId: chapter }, FOREVER_TTL).then(
      (entries) => {
        if (!live || !Array.isArray(entries)) return;
        const map = new Map<string, Map<number, string>>();
        for (const e of entries) {
          let words = map.get(e.verse_key);
          if (!words) map.set(e.verse_key, (words = new Map()));
          words.set(Number(e.word_position), e.audio_url);
        }
        wordAudio.current = map;
      },
      (e: unknown) => reportFailure("Failed to load word audio:", e),
    );
    invoke<Settings>("get_settings").then(
      (s) => {
        if (!live || !s) return;
        setTajweedOn(Boolean(s.tajweed_enabled));
        setTranslationsShown(Boolean(s.translations_enabled));
      },
      (e: unknown) => reportFailure("Failed to load settings:", e),
    );
    cachedInvoke<Recitation[]>("get_recitations", undefined, FOREVER_TTL).then(
      (r) => live && setRecitations(Array.isArray(r) ? r : []),
      (e: unknown) => reportFailure("Failed to load recitations:", e),
    );
    cachedInvoke<ChapterDetails[]>("get_chapters", undefined, FOREVER_TTL).then(
      (c) => live && setChapters(Array.isArray(c) ? c : []),
      (e: unknown) => reportFailure("Failed to load chapters:", e),
    );
    return () => {
      live = false;
      const w = wordPlayer.current;
      wordPlayer.current = null;
      if (w) {
        w.pause();
        w.removeAttribute("src");
        w.load();
      }
    };
    // runs once per chapter page (the page is keyed by the chapter)
  }, []);

  const playWordAudio = useCallback<WordClick>((verseKey, position) => {
    const old = wordPlayer.current;
    if (old) {
      old.pause();
      old.currentTime = 0;
      wordPlayer.current = null;
    }
    const address = wordAudio.current.get(verseKey)?.get(position);
    if (!address) return;
    const url = wordAudioUrl(address);
    if (!url) return;
    const a = new Audio(url);
    wordPlayer.current = a;
    a.play()?.catch((err: unknown) => {
      if (!isAbort(err)) reportFailure("Failed to play word audio:", err);
    });
  }, []);

  const saveSetting = useCallback((settings: Record<string, boolean>) => {
    invoke("save_settings", { settings }).catch((e: unknown) => reportFailure("Failed to save settings:", e));
  }, []);
  const switchTajweed = useCallback(
    (on: boolean) => {
      setTajweedOn(on);
      saveSetting({ tajweedEnabled: on });
    },
    [saveSetting],
  );
  const switchTranslations = useCallback(() => {
    setTranslationsShown((shown) => {
      saveSetting({ translationsEnabled: !shown });
      return !shown;
    });
  }, [saveSetting]);

  const shown = verses !== null;
  useSmoothScroll(shown);

  // Scrolling to the verse named by the query, once the verses are shown.
  useEffect(() => {
    if (!shown || !verseParam) return;
    return scrollVerseIntoView(verseParam);
  }, [shown, verseParam]);

  const chapterEntries = useMemo<ChapterEntry[]>(
    () =>
      chapters.map((c) => ({
        id: c.id,
        name: c.name_simple,
        translated: c.translated_name?.name ?? "",
        arabic: c.name_arabic,
      })),
    [chapters],
  );
  const surahs = useMemo(() => chapters.map((c) => ({ id: c.id, name: c.name_simple })), [chapters]);
  const reciters = useMemo(() => reciterOptions(recitations, chapter), [recitations, chapter]);
  const [paletteOpen, setPaletteOpen] = useState(false);

  // The verse list and its audio element come and go together.
  if (!shown) {
    return (
      <div className="flex justify-center py-24" data-reader-loading="">
        <BarsSpinner />
      </div>
    );
  }

  const barTrack = player.track ?? (player.loading ? LOADING_TRACK : null);

  return (
    <TooltipProvider>
      <div className="relative" data-reader="">
        <audio ref={player.attachAudio} preload="metadata" hidden />
        <motion.button
          type="button"
          aria-label="Back"
          onClick={() => router.push("/home")}
          className="absolute top-4 left-6 text-muted-foreground hover:text-foreground"
          initial={{ opacity: 0, x: -10 }}
          animate={{ opacity: 1, x: 0 }}
        >
          <ArrowLeft size={15} />
        </motion.button>
        <VerseSearch chapter={chapter} tajweedOn={tajweedOn} />

        <div className="mx-auto w-full max-w-3xl px-6 py-12">
          {details && (
            <ChapterHeading
              chapter={chapter}
              details={details}
              tajweedOn={tajweedOn}
              onTajweed={switchTajweed}
              translationsShown={translationsShown}
              onTranslations={switchTranslations}
              playing={player.playing}
              loading={player.loading}
              onPlay={player.togglePlayback}
            />
          )}
          {verses.length === 0 ? (
            <p className="mt-8 text-center text-muted-foreground">No verses found.</p>
          ) : (
            <>
              <VerseList
                verses={verses}
                tajweed={tajweed}
                tajweedOn={tajweedOn}
                translationsShown={translationsShown}
                onWordClick={playWordAudio}
              />
              <footer className="mt-16 flex flex-wrap justify-center gap-3">
                {chapter > 1 && (
                  <button type="button" className={FOOTER_BUTTON} onClick={() => router.push(`/surah/${chapter - 1}`)}>
                    ← Previous
                  </button>
                )}
                {chapter < 114 && (
                  <button type="button" className={FOOTER_BUTTON} onClick={() => router.push(`/surah/${chapter + 1}`)}>
                    Next →
                  </button>
                )}
                <button type="button" className={FOOTER_BUTTON} onClick={() => setPaletteOpen(true)}>
                  Jump to <FastForward size={14} />
                </button>
              </footer>
            </>
          )}
        </div>
        <JumpPalette open={paletteOpen} onOpenChange={setPaletteOpen} chapters={chapterEntries} />
        <AudioPlayerBar
          player={player}
          track={barTrack}
          surahs={surahs}
          reciters={reciters}
        />
      </div>
    </TooltipProvider>
  );
}

const LOADING_TRACK = { title: "Loading...", artists: "" };

const FOOTER_BUTTON =
  "inline-flex items-center gap-2 rounded-full border px-4 py-2 text-sm font-medium transition-colors hover:bg-muted";

function ChapterHeading({
  chapter,
  details,
  tajweedOn,
  onTajweed,
  translationsShown,
  onTranslations,
  playing,
  loading,
  onPlay,
}: {
  chapter: number;
  details: ChapterDetails;
  tajweedOn: boolean;
  onTajweed: (on: boolean) => void;
  translationsShown: boolean;
  onTranslations: () => void;
  playing: boolean;
  loading: boolean;
  onPlay: () => void;
}) {
  return (
    <motion.div
      className="mb-12 flex flex-col items-center gap-4"
      initial={{ opacity: 0, y: 12 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.7 }}
    >
      <div className="flex items-center gap-4">
        <span dir="rtl" className="surah-icon text-6xl text-[#fcbb00]/80">
          surah{String(details.id).padStart(3, "0")}
        </span>
        <div>
          <h1 className="text-xl font-semibold">
            {chapter}. {details.name_simple}
          </h1>
          <p className="text-sm text-muted-foreground">{details.translated_name?.name}</p>
        </div>
      </div>
      <div className="flex items-center gap-4">
        <span className="text-xs text-muted-foreground">Tajweed (Beta)</span>
        <Toggle checked={tajweedOn} onCheckedChange={onTajweed} />
        <button
          type="button"
          aria-label={playing ? "Pause" : "Play"}
          disabled={loading}
          onClick={onPlay}
          className="flex size-8 items-center justify-center rounded-full bg-foreground text-background disabled:opacity-40"
        >
          <motion.span
            key={playing ? "pause" : "play"}
            initial={{ scale: 0.6, opacity: 0 }}
            animate={{ scale: 1, opacity: 1 }}
            transition={{ duration: 0.1 }}
            className="flex"
          >
            {playing ? <Pause size={14} fill="currentColor" /> : <Play size={14} fill="currentColor" />}
          </motion.span>
        </button>
        <button
          type="button"
          aria-label={translationsShown ? "Hide translations" : "Show translations"}
          aria-pressed={translationsShown}
          onClick={onTranslations}
          className={translationsShown ? "text-gold" : "text-muted-foreground"}
        >
          <Languages size={20} />
        </button>
      </div>
    </motion.div>
  );
}

/** Every verse of the chapter; rebuilt only when its own inputs change (not by the player). */
const VerseList = memo(function VerseList({
  verses,
  tajweed,
  tajweedOn,
  translationsShown,
  onWordClick,
}: {
  verses: Verse[];
  tajweed: TajweedMap;
  tajweedOn: boolean;
  translationsShown: boolean;
  onWordClick: WordClick;
}) {
  // Long chapters land over a few frames; the blocks of later frames keep the entrance timing
  // of the list's first frame.
  const list = useRef<HTMLDivElement>(null);
  const started = useRef<number | null>(null);
  const count = useProgressiveCount(
    verses.length,
    useCallback((from: number, to: number) => {
      const el = list.current;
      if (el && started.current !== null) alignEntrances(el, from, to, started.current);
    }, []),
  );
  useLayoutEffect(() => {
    const now = document.timeline?.currentTime;
    started.current = typeof now === "number" ? now : null;
  }, []);
  return (
    // block flow with margins rather than a flex column: the same look, the simpler layout for hundreds of blocks
    <div ref={list} className="space-y-8">
      {verses.slice(0, count).map((v, i) => (
        <VerseBlock
          key={v.verse_key}
          verse={v}
          index={i}
          html={tajweedOn && tajweed[v.verse_key] !== undefined ? tajweed[v.verse_key] : v.arabic}
          tajweedOn={tajweedOn}
          translationsShown={translationsShown}
          onWordClick={onWordClick}
        />
      ))}
    </div>
  );
});

/** The entrances of blocks from..to - 1 run as if those blocks had come with the list's first frame. */
function alignEntrances(list: HTMLElement, from: number, to: number, startTime: number) {
  const blocks = list.children;
  if (typeof list.getAnimations !== "function") return;
  // every animation read first: a start time set in between would make each read restyle
  const animations: Animation[] = [];
  for (let i = from; i < to && i < blocks.length; i++)
    for (const line of Array.from(blocks[i].children)) animations.push(...line.getAnimations());
  for (const a of animations) a.startTime = startTime;
}

const TRANSLATION_LINE = "mt-2 text-center text-sm leading-relaxed text-muted-foreground";

const VerseBlock = memo(function VerseBlock({
  verse,
  index,
  html,
  tajweedOn,
  translationsShown,
  onWordClick,
}: {
  verse: Verse;
  index: number;
  html: string;
  tajweedOn: boolean;
  translationsShown: boolean;
  onWordClick: WordClick;
}) {
  // A cleaned translation without "<" or "&" holds no mark-up: it is set as text, which spares
  // the HTML parser one run per verse.
  const translation = useMemo(() => {
    const cleaned = verse.translation ? cleanTranslation(verse.translation) : "";
    return /[<&]/.test(cleaned) ? { html: sanitizeServiceHtml(cleaned) } : { text: cleaned };
  }, [verse.translation]);
  const mode = tajweedOn ? "t" : "p";
  const shownText = translationsShown ? (translation.html ?? translation.text ?? "") : "";
  // Off the screen the block is not laid out; until it first is, it holds this size.
  const estimate = useMemo(() => verseBlockEstimate(html, shownText), [html, shownText]);
  return (
    <div
      id={verse.verse_key}
      data-verse={verse.verse_key}
      className={styles.verseBlock}
      style={{ containIntrinsicSize: `auto ${estimate}px` }}
    >
      <div
        key={`k${mode}`}
        className={cn("mb-4 flex items-center gap-3", styles.keyLine)}
        style={{ animationDelay: `${verseEntranceDelay(index)}s` }}
      >
        <span className="text-xs font-medium text-muted-foreground">{toArabicDigits(verse.verse_key)}</span>
        <span className="h-px flex-1 bg-border/50" />
      </div>
      <div key={`a${mode}`} className={cn("text-center text-3xl leading-loose text-foreground/80", styles.arabic)}>
        <VerseText html={html} verseKey={verse.verse_key} onWordClick={onWordClick} />
      </div>
      {(translation.html ?? translation.text) && (
        <div className={styles.translation} data-open={translationsShown} aria-hidden={!translationsShown}>
          <div>
            {translation.html !== undefined ? (
              <p className={TRANSLATION_LINE} data-translation="" dangerouslySetInnerHTML={{ __html: translation.html }} />
            ) : (
              <p className={TRANSLATION_LINE} data-translation="">
                {translation.text}
              </p>
            )}
          </div>
        </div>
      )}
    </div>
  );
});
