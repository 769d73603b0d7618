// The one module that talks to the host. The host defines window.__vantorelle at document
// start; everything else in the front end reaches the back end through these functions.
import type { CommandName } from "./commands";

export type Unlisten = () => void;

export interface WindowSize {
  width: number;
  height: number;
}

export interface HostWindowApi {
  minimize(): Promise<unknown>;
  toggleMaximize(): Promise<unknown>;
  close(): Promise<unknown>;
  isMaximized(): Promise<boolean>;
  startDragging(): Promise<unknown>;
  innerSize(): Promise<WindowSize>;
  onResized(cb: (size: WindowSize) => void): Promise<Unlisten>;
}

export interface HostBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, cb: (payload: unknown) => void): Promise<Unlisten>;
  convertFileSrc(path: string): string;
  window: HostWindowApi;
  openUrl(url: string): Promise<unknown>;
}

/** Why the host loaded this document in place of the page it showed. */
export type HostLoad = "reload" | "navigation";

declare global {
  interface Window {
    __vantorelle?: HostBridge;
    __vantorelle_load?: string;
  }
}

/** Rejection text of every call made while the page runs outside the host. */
export const HOST_UNAVAILABLE = "The host bridge is not available";

function host(): HostBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__vantorelle;
}

/** Runs fn against the host; a missing host or a synchronous throw becomes a rejection. */
function call<T>(fn: (h: HostBridge) => Promise<T> | T): Promise<T> {
  const h = host();
  if (!h) return Promise.reject(HOST_UNAVAILABLE);
  try {
    return Promise.resolve(fn(h));
  } catch (err) {
    return Promise.reject(err);
  }
}

/** Calls an ignored-result function, swallowing a throw and a rejected promise alike. */
function quietly(fn: () => unknown): void {
  try {
    const r = fn() as { catch?: (f: () => void) => void } | undefined;
    if (r && typeof r.catch === "function") r.catch(() => {});
  } catch {
    // nothing to report: the subscription is being dropped
  }
}

/**
 * How the host loaded this document in place of the page it showed: "reload" (the same page
 * again, after its web process ended) or "navigation" (a change of route the host made in a
 * fresh web process); null for any other load.
 */
export function hostLoad(): HostLoad | null {
  const load = typeof window === "undefined" ? undefined : window.__vantorelle_load;
  return load === "reload" || load === "navigation" ? load : null;
}

export function hostAvailable(): boolean {
  return host() !== undefined;
}

/** Calls a back-end command; rejects with the host's rejection text. */
export function invoke<T = unknown>(cmd: CommandName, args?: Record<string, unknown>): Promise<T> {
  return call((h) => h.invoke(cmd, args) as Promise<T>);
}

/** Subscribes to a host event; resolves with the function that ends the subscription. */
export function listen<T = unknown>(event: string, cb: (payload: T) => void): Promise<Unlisten> {
  return call((h) => h.listen(event, cb as (payload: unknown) => void));
}

/**
 * Starts a subscription and returns, at once, the function that ends it. When that function
 * is called before the host has confirmed the subscription, the subscription is ended as soon
 * as the confirmation arrives, so a component that went away never keeps a listener.
 */
export function keepUntilDisposed(start: () => Promise<Unlisten>, onError?: (err: unknown) => void): () => void {
  let disposed = false;
  let unlisten: Unlisten | null = null;
  let started: Promise<Unlisten>;
  try {
    started = start();
  } catch (err) {
    started = Promise.reject(err);
  }
  started.then(
    (u) => {
      if (disposed) quietly(u);
      else unlisten = u;
    },
    (err) => {
      if (!disposed) onError?.(err);
    },
  );
  return () => {
    if (disposed) return;
    disposed = true;
    const u = unlisten;
    unlisten = null;
    if (u) quietly(u);
  };
}

/**
 * Event subscription for components: returns a synchronous cleanup. No payload reaches cb
 * after the cleanup has run.
 */
export function subscribe<T = unknown>(
  event: string,
  cb: (payload: T) => void,
  onError?: (err: unknown) => void,
): () => void {
  let active = true;
  const stop = keepUntilDisposed(
    () =>
      listen<T>(event, (payload) => {
        if (active) cb(payload);
      }),
    onError,
  );
  return () => {
    active = false;
    stop();
  };
}

/** The address under which the host serves a file of the audio cache. */
export function convertFileSrc(path: string): string {
  const h = host();
  if (!h) throw new Error(HOST_UNAVAILABLE);
  return h.convertFileSrc(path);
}

/** Opens an outside address in the system's default program. */
export function openUrl(url: string): Promise<void> {
  return call((h) => h.openUrl(url)).then(() => undefined);
}

export interface WindowHandle {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  isMaximized(): Promise<boolean>;
  startDragging(): Promise<void>;
  innerSize(): Promise<WindowSize>;
  onResized(cb: (size: WindowSize) => void): Promise<Unlisten>;
}

/** The window the page is shown in. */
export function getCurrentWindow(): WindowHandle {
  const done = () => undefined;
  return {
    minimize: () => call((h) => h.window.minimize()).then(done),
    toggleMaximize: () => call((h) => h.window.toggleMaximize()).then(done),
    close: () => call((h) => h.window.close()).then(done),
    isMaximized: () => call((h) => h.window.isMaximized()).then(Boolean),
    startDragging: () => call((h) => h.window.startDragging()).then(done),
    innerSize: () => call((h) => h.window.innerSize()),
    onResized: (cb) => call((h) => h.window.onResized(cb)),
  };
}
