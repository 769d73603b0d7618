// Every browser-storage key of the front end.

/** local: "light", "dark" or "system"; absent means "system". */
export const THEME_KEY = "theme";
/** local: prefix of the command cache's entries, JSON {data, storedAt}. */
export const CACHE_PREFIX = "vanto_cache_";
/** local: JSON of the last get_prayer_times answer. */
export const PRAYER_TIMES_KEY = "vantorelle_prayer_times";
/** local: JSON array of the chapters whose download the user declined. */
export const SKIPPED_DOWNLOADS_KEY = "vantorelle_skipped_downloads";
/** session: JSON array of the play queue's entries. */
export const QUEUE_KEY = "surah_persistent_queue";
/** session: decimal text of the reader's reciter id. */
export const RECITER_KEY = "surah_reciter_id";
/** session: "true" or "false". */
export const SHUFFLE_KEY = "surah_shuffle";
/** session: JSON object of each chapter route's verse in view, {"/surah/2": "2:21"}. */
export const READING_PLACE_KEY = "surah_reading_place";
