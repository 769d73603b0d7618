// Records of the back end that the chapter grid reads.

export interface Chapter {
  id: number;
  name_simple: string;
  translated_name: { name: string } | null;
  verses_count: number;
}

export interface Recitation {
  id: number;
  reciter_name: string | null;
  translated_name: { name: string } | null;
  style: string | null;
}

export type DownloadStatus = "starting" | "downloading" | "complete";

/**
 * The payload of the progress event. A back-end test compares these keys, in order and with
 * "| null" where the back end may send none, with the payload it writes.
 */
export interface DownloadProgress {
  chapter_id: number;
  reciter_id: number;
  downloaded: number;
  total: number | null;
  percent: number | null;
  bytes_per_second: number | null;
  status: DownloadStatus;
}

/** The progress shown from the moment a download is asked for until its first event. */
export function startingProgress(chapter: number, reciter: number): DownloadProgress {
  return {
    chapter_id: chapter,
    reciter_id: reciter,
    downloaded: 0,
    total: null,
    percent: 0,
    bytes_per_second: null,
    status: "starting",
  };
}

/** The built-in reciter that the grid starts on and returns to. */
export const GRID_RECITER = 7001;

/** The back end's progress event of a chapter download. */
export const PROGRESS_EVENT = "chapter-audio-download-progress";
