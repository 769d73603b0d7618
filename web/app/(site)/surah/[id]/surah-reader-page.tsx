"use client";

import { motion } from "motion/react";
import { ArrowLeft, FastForward, Languages, Pause, Play } from "lucide-react";
import { useParams, useRouter, useSearchParams } from "next/navigation";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { BarsSpinner } from "@/components/ui/bars-spinner";
import { Toggle } from "@/components/ui/toggle";
import { TooltipProvider } from "@/components/ui/tooltip";
import { hostLoad } from "@/lib/bridge";
import { reciterOptions } from "@/lib/player-logic";
import { reportFailure } from "@/lib/report";
import { saveTajweed, saveTranslationsShown } from "@/lib/settings";
import { useSmoothScroll } from "@/lib/smooth-scroll";
import { SurahErrorView } from "./error";
import { AudioPlayerBar } from "./player/player-bar";
import { JumpPalette, type ChapterEntry } from "./jump-palette";
import {
  consumePlayParam,
  documentPath,
  firstChapterPageOfDocument,
  placeToRestore,
  storePlace,
  storedPlaces,
  verseAtMiddle,
} from "./reload-state";
import { scrollVerseIntoView } from "./scroll-verse";
import { useChapterData } from "./use-chapter-data";
import { storeReciter, useRecitationPlayer, type ChapterDetails } from "./use-recitation-player";
import { useWordAudio } from "./use-word-audio";
import { VerseSearch } from "./verse-search";
import { VerseList } from "./verse-list";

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
  // play=true is taken once: the address loses it, so a later load of the document (a crash, the
  // release of a hidden window) does not start the recitation again.
  useEffect(() => {
    if (!playParam) return;
    setPlayOnArrival(true);
    consumePlayParam();
  }, [playParam]);
  const route = `/surah/${chapter}`;
  const [restorePlace] = useState(() =>
    placeToRestore({
      route,
      chapter,
      documentPath: documentPath(),
      firstInDocument: firstChapterPageOfDocument(),
      hostLoad: hostLoad(),
      places: storedPlaces(),
    }),
  );

  const words = useWordAudio(chapter);
  const data = useChapterData(chapter);
  const { verses, versesFailed, details, tajweed, recitations, chapters, tajweedOn, translationsShown } = data;
  const { setTajweedOn, setTranslationsShown } = data;

  const player = useRecitationPlayer({ chapter, details, playOnArrival, versesFailed });
  const { settleReciter, open: openPlayer } = player;

  // Opening the page: every call is issued at once, in useChapterData's order with the player's
  // and the word audio's calls after the texts; answers land as they come. Runs once: the page
  // is keyed by the chapter and every step is stable.
  const { open: openData } = data;
  const { load: loadWords } = words;
  useEffect(
    () =>
      openData({
        onReciter: (id) => {
          settleReciter(id);
          storeReciter(id);
        },
        afterText: () => {
          openPlayer();
          return loadWords();
        },
      }),
    [openData, settleReciter, openPlayer, loadWords],
  );

  const switchTajweed = useCallback(
    (on: boolean) => {
      setTajweedOn(on);
      saveTajweed(on).catch(reportSaveFailure);
    },
    [setTajweedOn],
  );
  const switchTranslations = useCallback(() => {
    setTranslationsShown((shown) => {
      saveTranslationsShown(!shown).catch(reportSaveFailure);
      return !shown;
    });
  }, [setTranslationsShown]);

  const shown = verses !== null;
  useSmoothScroll(shown);

  // Scrolling to the verse named by the query, once the verses are shown; a document loaded
  // again at this route comes back at the verse it showed instead.
  const firstVerseParam = useRef(verseParam);
  useEffect(() => {
    if (!shown) return;
    if (restorePlace && verseParam === firstVerseParam.current)
      return scrollVerseIntoView(restorePlace, { behavior: "instant" });
    if (!verseParam) return;
    return scrollVerseIntoView(verseParam);
  }, [shown, verseParam, restorePlace]);
  useReadingPlace(route, shown, restorePlace !== null);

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

  // Without its verses the page has nothing to show: the route's error view leads on.
  if (!shown && versesFailed) return <SurahErrorView />;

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

        {/* in a narrow window the heading starts below the search box */}
        <div className="mx-auto w-full max-w-3xl px-6 pt-20 pb-12 min-[1100px]:pt-12">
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
                onWordClick={words.play}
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
        <AudioPlayerBar player={player} track={barTrack} surahs={surahs} reciters={reciters} />
      </div>
    </TooltipProvider>
  );
}

const reportSaveFailure = (e: unknown) => reportFailure("Failed to save settings:", e);

/** How long the view must rest after a scroll before its verse is kept, in ms. */
const PLACE_SETTLE_MS = 250;

/**
 * Keeps the verse at the middle of the view for the route in session storage while the verses
 * are shown: after the view has come to rest, and at once when the window is hidden or the
 * document goes. A page that did not come back to a kept place starts its own from the top.
 */
function useReadingPlace(route: string, shown: boolean, restoring: boolean) {
  const restoringRef = useRef(restoring);
  useEffect(() => {
    if (!shown) return;
    if (!restoringRef.current) storePlace(route, null);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const keep = () => {
      clearTimeout(timer);
      timer = undefined;
      const verse = verseAtMiddle(document.querySelectorAll("[data-reader] [data-verse]"), window.innerHeight / 2);
      if (verse) storePlace(route, verse);
    };
    const onScroll = () => {
      clearTimeout(timer);
      timer = setTimeout(keep, PLACE_SETTLE_MS);
    };
    const flush = () => {
      if (timer !== undefined) keep();
    };
    const onVisibility = () => {
      if (document.visibilityState === "hidden") flush();
    };
    window.addEventListener("scroll", onScroll, { passive: true });
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("pagehide", flush);
    return () => {
      clearTimeout(timer);
      window.removeEventListener("scroll", onScroll);
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("pagehide", flush);
    };
  }, [route, shown]);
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
