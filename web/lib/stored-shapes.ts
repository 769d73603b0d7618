// The shapes the pages read of every value they keep in browser storage, and the one way to read
// such a value back: a value that is not JSON, or not of its shape, counts as none and is removed
// (a storage file outlives versions, crashes and hand edits).
import * as v from "valibot";
import type { CommandName } from "./commands";
import { THEME_CHOICES } from "./theme-key";

const translatedName = v.nullish(v.looseObject({ name: v.nullish(v.string()) }));

const chapter = v.looseObject({
  id: v.number(),
  name_simple: v.string(),
  name_arabic: v.string(),
  verses_count: v.number(),
  translated_name: translatedName,
});

const tajweedVerses = v.array(v.looseObject({ verse_key: v.string(), text_uthmani_tajweed: v.string() }));

/** The answer of each cached command, as its pages read it. */
export const ANSWER_SHAPES = {
  get_chapters: v.array(chapter),
  get_chapter: chapter,
  get_verses_by_chapter: v.array(v.looseObject({ verse_key: v.string(), arabic: v.string(), translation: v.string() })),
  get_verses_tajweed: tajweedVerses,
  get_verses_tajweed_batch: tajweedVerses,
  get_verses_words_audio: v.array(
    v.looseObject({ verse_key: v.string(), word_position: v.number(), audio_url: v.string() }),
  ),
  search_verses: v.looseObject({
    results: v.array(
      v.looseObject({
        verse_key: v.string(),
        text: v.string(),
        translations: v.optional(v.array(v.looseObject({ text: v.nullish(v.string()) }))),
      }),
    ),
  }),
  get_recitations: v.array(
    v.looseObject({
      id: v.number(),
      reciter_name: v.nullish(v.string()),
      translated_name: translatedName,
      style: v.nullish(v.string()),
    }),
  ),
  get_chapter_audio: v.looseObject({ audio_url: v.string() }),
  get_azan_list: v.array(v.string()),
} satisfies Partial<Record<CommandName, v.GenericSchema>>;

function entryOf<S extends v.GenericSchema>(answer: S) {
  return v.object({ data: answer, storedAt: v.pipe(v.number(), v.finite()) });
}

type EntryShape = ReturnType<typeof entryOf>;
const entryShapes = new Map<CommandName, EntryShape>();

/**
 * A cached entry of cmd: its answer, of the command's shape, and when it was stored
 * (milliseconds since the epoch). A command without a listed shape takes any JSON answer.
 */
export function cacheEntryShape(cmd: CommandName): EntryShape {
  let shape = entryShapes.get(cmd);
  if (!shape) {
    const answer: v.GenericSchema =
      (ANSWER_SHAPES as Partial<Record<CommandName, v.GenericSchema>>)[cmd] ?? v.unknown();
    shape = entryOf(answer);
    entryShapes.set(cmd, shape);
  }
  return shape;
}

export const THEME_SHAPE = v.picklist(THEME_CHOICES);

export const PRAYER_TIMES_SHAPE = v.looseObject({
  city: v.string(),
  country: v.string(),
  method: v.number(),
  date: v.string(),
  hijri_date: v.string(),
  timings: v.array(v.looseObject({ name: v.string(), time: v.string() })),
});

export const SKIPPED_SHAPE = v.array(v.pipe(v.number(), v.integer(), v.minValue(1), v.maxValue(114)));

export const QUEUE_ITEM_SHAPE = v.looseObject({
  id: v.optional(v.pipe(v.number(), v.finite())),
  title: v.string(),
  artists: v.string(),
  key: v.pipe(v.string(), v.nonEmpty()),
  active: v.optional(v.boolean()),
});

/** The queue: a list; its entries are judged one by one (see readStoredQueue). */
export const QUEUE_SHAPE = v.array(v.unknown());

/** A reciter id as decimal text, not zero. */
export const RECITER_SHAPE = v.pipe(
  v.string(),
  v.regex(/^\s*\d+\s*$/),
  v.check((s) => Number(s) > 0),
);

type Store = Pick<Storage, "getItem" | "removeItem">;

/**
 * The value under key when it has the schema's shape (JSON text unless raw is set); otherwise
 * none, and a value that was there is removed. Storage that cannot be read gives none.
 */
export function readStoredValue<S extends v.GenericSchema>(
  store: Store | null | undefined,
  key: string,
  schema: S,
  { raw = false }: { raw?: boolean } = {},
): v.InferOutput<S> | null {
  if (!store) return null;
  let text: string | null;
  try {
    text = store.getItem(key);
  } catch {
    return null;
  }
  if (text === null) return null;
  let value: unknown = text;
  if (!raw) {
    try {
      value = JSON.parse(text);
    } catch {
      value = undefined;
    }
  }
  const read = v.safeParse(schema, value);
  if (read.success) return read.output;
  try {
    store.removeItem(key);
  } catch {
    // storage refused: the value counts as none either way
  }
  return null;
}
