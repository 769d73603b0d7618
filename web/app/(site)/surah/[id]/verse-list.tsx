"use client";

import { memo, useCallback, useLayoutEffect, useRef, type MouseEvent, type PointerEvent } from "react";
import {
  cleanTranslation,
  escapeHtml,
  toArabicDigits,
  verseBlockEstimate,
  verseEntranceDelay,
  verseHtml,
} from "@/lib/reader-text";
import { sanitizeServiceHtml } from "@/lib/sanitize";
import { cn } from "@/lib/utils";
import { runInSlices } from "./progressive-count";
import styles from "./reader.module.css";

export interface Verse {
  verse_key: string;
  arabic: string;
  translation: string;
}

export type TajweedMap = Record<string, string>;

export type WordClick = (verseKey: string, position: number) => void;

const HOVER_COLOUR = "rgba(181, 144, 67, 1)";
const KEY_LINE = cn("mb-4 flex items-center gap-3", styles.keyLine);
const ARABIC_LINE = cn("text-center text-3xl leading-loose text-foreground/80", styles.arabic);
const TRANSLATION_LINE = "mt-2 text-center text-sm leading-relaxed text-muted-foreground";

/** A cleaned translation: as HTML when it holds mark-up, else as text (no parser run for it). */
export interface Translation {
  html?: string;
  text?: string;
}

export function translationOf(raw: string): Translation {
  const cleaned = raw ? cleanTranslation(raw) : "";
  return /[<&]/.test(cleaned) ? { html: sanitizeServiceHtml(cleaned) } : { text: cleaned };
}

function translationBody(t: Translation): string {
  return t.html ?? (t.text ? escapeHtml(t.text) : "");
}

function shownTranslation(t: Translation): string {
  return t.html ?? t.text ?? "";
}

/**
 * Time from a list's first frame until every entrance of its blocks has ended: the longest key
 * line delay (1 s) and its 0.3 s, which also covers the Arabic's 0.7 s (reader.module.css).
 */
const ENTRANCES_MS = 1300;
/** Frames that may pass between a line's build and its first style, when its entrance starts. */
const SETTLE_MARGIN_MS = 200;

/** Whether a run's entrances have ended, `late` seconds after it began. */
function entrancesOver(late: number): boolean {
  return late * 1000 >= ENTRANCES_MS;
}

/** A delay in seconds as CSS, to the millisecond. */
function seconds(s: number): string {
  return `${Math.round(s * 1000) / 1000}s`;
}

/**
 * The key line and the Arabic of a verse block: rebuilt (and entering again) on the tajweed
 * switch. `late`: seconds since the list's entrances began, for lines built after its first
 * frame; their delays are shortened by it, so every entrance keeps the list's timing (a start
 * time set through the animations would restyle the lines in the building task). `entered`:
 * built once the list's entrances have ended, so the lines stand in their final state from the
 * start, with no animation to run.
 */
export function verseLinesHtml(verseKey: string, index: number, html: string, entered = false, late = 0): string {
  const key = escapeHtml(verseKey);
  const done = entered ? ' data-entered=""' : "";
  const shift = entered ? 0 : late;
  const fade = shift > 0 ? ` style="animation-delay: ${seconds(-shift)};"` : "";
  return (
    `<div class="${KEY_LINE}"${done} style="animation-delay: ${seconds(verseEntranceDelay(index) - shift)};">` +
    `<span class="text-xs font-medium text-muted-foreground">${escapeHtml(toArabicDigits(verseKey))}</span>` +
    `<span class="h-px flex-1 bg-border/50"></span></div>` +
    `<div class="${ARABIC_LINE}"${done}${fade}><span class="${styles.verseText} quran-text" data-verse-text="${key}">` +
    `${verseHtml(html, verseKey)}</span></div>`
  );
}

/**
 * One verse block as HTML: the verse key as its id (the scroll target), the key line, the
 * Arabic with its word spans, and the translation when the verse has one. Off the screen the
 * block is not laid out; until it first is, it holds the estimated size.
 */
export function verseBlockHtml(
  verse: Verse,
  index: number,
  html: string,
  translation: Translation,
  translationsShown: boolean,
  entered = false,
  late = 0,
  estimate = blockEstimate(html, translation, translationsShown),
): string {
  const key = escapeHtml(verse.verse_key);
  const body = translationBody(translation);
  const tail = body
    ? `<div class="${styles.translation}" data-open="${translationsShown}" aria-hidden="${!translationsShown}">` +
      `<div><p class="${TRANSLATION_LINE}" data-translation="">${body}</p></div></div>`
    : "";
  return (
    `<div id="${key}" data-verse="${key}" class="${styles.verseBlock}" style="contain-intrinsic-size: auto ${estimate}px;">` +
    verseLinesHtml(verse.verse_key, index, html, entered, late) +
    tail +
    "</div>"
  );
}

function blockEstimate(html: string, translation: Translation, translationsShown: boolean): number {
  return verseBlockEstimate(html, translationsShown ? shownTranslation(translation) : "");
}

/** The space between two blocks (the list's space-y-8), in px. */
const BLOCK_GAP_PX = 32;

function wordOf(target: EventTarget | null, root: Element): HTMLElement | null {
  if (!(target instanceof Element)) return null;
  const word = target.closest<HTMLElement>("span[data-word-position]");
  return word && root.contains(word) ? word : null;
}

function timelineNow(): number | null {
  const now = document.timeline?.currentTime;
  return typeof now === "number" ? now : null;
}

/** Seconds since `startTime` (the document timeline's), 0 without a timeline. */
function lateBy(startTime: number | null): number {
  const now = timelineNow();
  return startTime !== null && now !== null ? Math.max(0, now - startTime) / 1000 : 0;
}

/** Distance from the view within which a block built during a run plays its entrance, in px. */
const ENTRANCE_MARGIN_PX = 400;

/** Whether a box lies farther than the margin above or below the view. */
function awayFromView(top: number, bottom: number): boolean {
  return top > innerHeight + ENTRANCE_MARGIN_PX || bottom < -ENTRANCE_MARGIN_PX;
}

/**
 * Lines of one run of entrances (the list's build, or a tajweed rebuild). Once the entrances have
 * ended, the lines still in the list stand in their final state: a block off the screen is not
 * styled until it comes into view, and its entrance would only start then. A block built away
 * from the view is built in its final state (a running entrance costs the engine the element's
 * style on every frame, seen or not) and enters, in step with the run, only if it comes near the
 * view while the run lasts.
 */
class EntranceRun {
  readonly startTime = timelineNow();
  private readonly lines: Element[] = [];
  private readonly parked = new Map<Element, { index: number; keyLine: Element }>();
  private observer: IntersectionObserver | null = null;
  constructor() {
    setTimeout(() => {
      this.observer?.disconnect();
      this.parked.clear();
      for (const line of this.lines) if (line.isConnected) line.setAttribute("data-entered", "");
      this.lines.length = 0;
    }, ENTRANCES_MS + SETTLE_MARGIN_MS);
  }
  add(block: Element | undefined) {
    if (block) this.lines.push(block.children[0], block.children[1]);
  }
  /** A block built in its final state away from the view: it enters if it comes near it in time. */
  park(block: Element | undefined, index: number) {
    if (!block || typeof IntersectionObserver === "undefined") return;
    this.observer ??= new IntersectionObserver(
      (entries) => {
        for (const e of entries) if (e.isIntersecting) this.unpark(e.target);
      },
      { rootMargin: `${ENTRANCE_MARGIN_PX}px 0px` },
    );
    this.parked.set(block, { index, keyLine: block.children[0] });
    this.observer.observe(block);
  }
  private unpark(block: Element) {
    const entry = this.parked.get(block);
    this.parked.delete(block);
    this.observer?.unobserve(block);
    const late = lateBy(this.startTime);
    // lines rebuilt since (the tajweed switch) belong to another run
    if (!entry || entrancesOver(late) || block.children[0] !== entry.keyLine) return;
    const [key, arabic] = [block.children[0] as HTMLElement, block.children[1] as HTMLElement];
    key.style.animationDelay = seconds(verseEntranceDelay(entry.index) - late);
    arabic.style.animationDelay = seconds(-late);
    key.removeAttribute("data-entered");
    arabic.removeAttribute("data-entered");
    this.add(block);
  }
}

/** Resolves the document's pending style now (a computed-style read), not in the next frame. */
function styleOf(el: Element | null | undefined) {
  if (el) void getComputedStyle(el).color;
}

/** Index of the first block whose bottom is below the top of the view (0 when none is). */
function firstInView(blocks: HTMLCollection): number {
  let lo = 0;
  let hi = blocks.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (blocks[mid].getBoundingClientRect().bottom < 0) lo = mid + 1;
    else hi = mid;
  }
  return Math.max(lo, 0);
}

/**
 * Every verse of the chapter, built as HTML in slices: the first screen at once, the rest in the
 * tasks that follow, each with its style resolved. The tajweed switch rebuilds the blocks' lines
 * the same way, the blocks in view first. Word actions are delegated to the list. Rebuilt only by
 * its own inputs.
 */
export const VerseList = memo(function VerseList({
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
  const list = useRef<HTMLDivElement>(null);
  const wordClick = useRef(onWordClick);
  wordClick.current = onWordClick;
  // What the blocks built so far show: the Arabic HTML and the mode it was built in.
  const shown = useRef<{ html: string[]; mode: boolean[]; translations: (Translation | undefined)[] }>({
    html: [],
    mode: [],
    translations: [],
  });
  const inputs = useRef({ tajweed, tajweedOn, translationsShown });
  inputs.current = { tajweed, tajweedOn, translationsShown };

  const htmlOf = (v: Verse) => {
    const { tajweed: map, tajweedOn: on } = inputs.current;
    return on && map[v.verse_key] !== undefined ? map[v.verse_key] : v.arabic;
  };

  // The build: the first slice in the list's first commit, the rest in later tasks; the blocks of
  // later slices keep the entrance timing of the list's first frame.
  useLayoutEffect(() => {
    const el = list.current;
    if (!el) return;
    el.textContent = "";
    shown.current = { html: [], mode: [], translations: [] };
    const run = new EntranceRun();
    let firstSlice = true;
    // where the next block will stand, from the view's top: the list's top when the build began
    // and the estimated sizes of the blocks before it (no layout read while building)
    let nextTop = 0;
    const slice = (from: number, to: number) => {
      const { tajweedOn: on, translationsShown: open } = inputs.current;
      const s = shown.current;
      if (firstSlice) nextTop = el.getBoundingClientRect().top;
      const late = firstSlice ? 0 : lateBy(run.startTime);
      const over = entrancesOver(late);
      const away: boolean[] = [];
      let out = "";
      for (let i = from; i < to; i++) {
        const v = verses[i];
        const html = htmlOf(v);
        const translation = (s.translations[i] ??= translationOf(v.translation));
        const estimate = blockEstimate(html, translation, open);
        away.push(!firstSlice && !over && awayFromView(nextTop, nextTop + estimate));
        nextTop += estimate + BLOCK_GAP_PX;
        s.html[i] = html;
        s.mode[i] = on;
        out += verseBlockHtml(v, i, html, translation, open, over || away[i - from], late, estimate);
      }
      el.insertAdjacentHTML("beforeend", out);
      if (!over)
        for (let i = from; i < to; i++) {
          if (away[i - from]) run.park(el.children[i], i);
          else run.add(el.children[i]);
        }
      firstSlice = false;
    };
    return runInSlices(verses.length, slice, { settle: () => styleOf(el.lastElementChild) });
    // verses are the list's identity; the other inputs are read when each slice is built
  }, [verses]);

  // The tajweed switch: the lines of every block built so far anew (they enter again), the
  // blocks from the first one in view onwards first; a new tajweed text in the same mode only
  // replaces the verse's HTML.
  const modeSeen = useRef(tajweedOn);
  useLayoutEffect(() => {
    const el = list.current;
    if (!el) return;
    const switched = modeSeen.current !== tajweedOn;
    modeSeen.current = tajweedOn;
    const s = shown.current;
    const built = Math.min(s.html.length, el.children.length);
    if (!switched) {
      for (let i = 0; i < built; i++) {
        const html = htmlOf(verses[i]);
        if (html === s.html[i] || s.mode[i] !== tajweedOn) continue;
        const text = el.children[i].querySelector("[data-verse-text]");
        if (text) text.innerHTML = verseHtml(html, verses[i].verse_key);
        s.html[i] = html;
      }
      return;
    }
    // Nothing but the switch itself in the click's task: the rebuild starts after the next
    // frame, from the first block in view then (read with the layout of that frame).
    let order: number[] = [];
    let run: EntranceRun | null = null;
    // the blocks away from the view, read with the layout of the frame before the first slice
    let away: boolean[] = [];
    let rebuilt: Element | undefined;
    const slice = (from: number, to: number) => {
      if (!run) {
        const start = firstInView(el.children);
        order = Array.from({ length: built }, (_, i) => (start + i) % built);
        away = Array.from(el.children, (b) => {
          const box = b.getBoundingClientRect();
          return awayFromView(box.top, box.bottom);
        });
        run = new EntranceRun();
      }
      const late = from === 0 ? 0 : lateBy(run.startTime);
      const over = entrancesOver(late);
      for (let k = from; k < to; k++) {
        const i = order[k];
        const block = el.children[i];
        const on = inputs.current.tajweedOn;
        if (!block || s.mode[i] === on) continue;
        const html = htmlOf(verses[i]);
        const parked = !over && !!away[i];
        block.children[1].remove();
        block.children[0].remove();
        block.insertAdjacentHTML("afterbegin", verseLinesHtml(verses[i].verse_key, i, html, over || parked, late));
        s.html[i] = html;
        s.mode[i] = on;
        if (parked) run.park(block, i);
        else if (!over) run.add(block);
        rebuilt = block;
      }
    };
    return runInSlices(built, slice, { deferred: true, settle: () => styleOf(rebuilt) });
  }, [tajweedOn, tajweed, verses]);

  // Translations shown or hidden: each one opens or closes; the size held for blocks not yet
  // laid out follows.
  const openSeen = useRef(translationsShown);
  useLayoutEffect(() => {
    const el = list.current;
    if (!el || openSeen.current === translationsShown) return;
    openSeen.current = translationsShown;
    const s = shown.current;
    for (let i = 0; i < el.children.length; i++) {
      const t = s.translations[i];
      const text = t ? shownTranslation(t) : "";
      if (!text) continue;
      const block = el.children[i] as HTMLElement;
      const wrap = block.children[2];
      wrap?.setAttribute("data-open", String(translationsShown));
      wrap?.setAttribute("aria-hidden", String(!translationsShown));
      block.style.containIntrinsicSize = `auto ${verseBlockEstimate(s.html[i], translationsShown ? text : "")}px`;
    }
  }, [translationsShown]);

  const click = useCallback((e: MouseEvent<HTMLDivElement>) => {
    const word = wordOf(e.target, e.currentTarget);
    const key = word?.closest("[data-verse-text]")?.getAttribute("data-verse-text");
    if (word && key) wordClick.current(key, Number(word.getAttribute("data-word-position")));
  }, []);
  const over = useCallback((e: PointerEvent<HTMLDivElement>) => {
    const word = wordOf(e.target, e.currentTarget);
    if (word && !word.contains(e.relatedTarget as Node | null)) word.style.color = HOVER_COLOUR;
  }, []);
  const out = useCallback((e: PointerEvent<HTMLDivElement>) => {
    const word = wordOf(e.target, e.currentTarget);
    if (word && !word.contains(e.relatedTarget as Node | null)) {
      word.style.backgroundColor = "";
      word.style.color = "";
    }
  }, []);

  // block flow with margins rather than a flex column: the same look, the simpler layout for hundreds of blocks
  return <div ref={list} className="space-y-8" onClick={click} onPointerOver={over} onPointerOut={out} />;
});
