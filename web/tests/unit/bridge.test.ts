import { afterEach, describe, expect, it, vi } from "vitest";
import type { CommandName } from "@/lib/commands";
import {
  HOST_UNAVAILABLE,
  convertFileSrc,
  getCurrentWindow,
  hostAvailable,
  invoke,
  keepUntilDisposed,
  openUrl,
  subscribe,
  type HostBridge,
  type Unlisten,
} from "@/lib/bridge";

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A host whose listen() confirms only when the test says so. */
function fakeHost() {
  const listeners = new Map<string, (p: unknown) => void>();
  const confirmations: Array<ReturnType<typeof deferred<Unlisten>>> = [];
  const unlistened: string[] = [];
  const host = {
    invoke: vi.fn(async (cmd: string) => ({ cmd })),
    listen: vi.fn((event: string, cb: (p: unknown) => void) => {
      listeners.set(event, cb);
      const d = deferred<Unlisten>();
      confirmations.push(d);
      return d.promise;
    }),
    convertFileSrc: (p: string) => `http://127.0.0.1:1/secret/${encodeURIComponent(p)}`,
    openUrl: vi.fn(async () => null),
    window: {
      minimize: vi.fn(async () => null),
      toggleMaximize: vi.fn(async () => null),
      close: vi.fn(async () => null),
      isMaximized: vi.fn(async () => true),
      startDragging: vi.fn(async () => null),
      innerSize: vi.fn(async () => ({ width: 1280, height: 800 })),
      onResized: vi.fn(async () => () => {}),
    },
  };
  const unlistenFor =
    (event: string): Unlisten =>
    () => {
      unlistened.push(event);
      listeners.delete(event);
    };
  return { host, listeners, confirmations, unlistened, unlistenFor };
}

function install(host: unknown) {
  Object.defineProperty(window, "__vantorelle", { value: host, configurable: true, writable: true });
}

afterEach(() => {
  delete (window as { __vantorelle?: HostBridge }).__vantorelle;
});

describe("without a host", () => {
  it("every call rejects with the same text and hostAvailable is false", async () => {
    expect(hostAvailable()).toBe(false);
    await expect(invoke("get_settings")).rejects.toBe(HOST_UNAVAILABLE);
    await expect(openUrl("https://example.org")).rejects.toBe(HOST_UNAVAILABLE);
    await expect(getCurrentWindow().isMaximized()).rejects.toBe(HOST_UNAVAILABLE);
    expect(() => convertFileSrc("/a.mp3")).toThrow(HOST_UNAVAILABLE);
  });

  it("subscribe reports the failure and its cleanup is harmless", async () => {
    const onError = vi.fn();
    const stop = subscribe("azan-started", () => {}, onError);
    await Promise.resolve();
    await Promise.resolve();
    expect(onError).toHaveBeenCalledWith(HOST_UNAVAILABLE);
    expect(() => stop()).not.toThrow();
  });
});

describe("with a host", () => {
  it("passes calls through and turns a synchronous throw into a rejection", async () => {
    const { host } = fakeHost();
    install(host);
    await expect(invoke("get_chapter", { id: 2 })).resolves.toEqual({ cmd: "get_chapter" });
    expect(host.invoke).toHaveBeenCalledWith("get_chapter", { id: 2 });

    host.invoke.mockImplementationOnce(() => {
      throw "Command nope not found";
    });
    // a name outside the list still reaches the host, which refuses it
    await expect(invoke("nope" as CommandName)).rejects.toBe("Command nope not found");
    expect(convertFileSrc("/data/audio/001_7.mp3")).toBe("http://127.0.0.1:1/secret/%2Fdata%2Faudio%2F001_7.mp3");
  });

  it("window operations reach the host window", async () => {
    const { host } = fakeHost();
    install(host);
    const win = getCurrentWindow();
    await win.minimize();
    await win.toggleMaximize();
    await win.close();
    await expect(win.isMaximized()).resolves.toBe(true);
    expect(host.window.minimize).toHaveBeenCalledTimes(1);
    expect(host.window.toggleMaximize).toHaveBeenCalledTimes(1);
    expect(host.window.close).toHaveBeenCalledTimes(1);
  });

  it("delivers payloads while subscribed and none after the cleanup", async () => {
    const { host, listeners, confirmations, unlistened, unlistenFor } = fakeHost();
    install(host);
    const got: unknown[] = [];
    const stop = subscribe("chapter-audio-download-progress", (p) => got.push(p));
    confirmations[0].resolve(unlistenFor("chapter-audio-download-progress"));
    await Promise.resolve();
    await Promise.resolve();

    const deliver = listeners.get("chapter-audio-download-progress")!;
    deliver({ status: "starting" });
    stop();
    deliver({ status: "late" });
    expect(got).toEqual([{ status: "starting" }]);
    expect(unlistened).toEqual(["chapter-audio-download-progress"]);
    stop();
    expect(unlistened).toHaveLength(1);
  });

  it("a subscription confirmed after its owner went away is ended at once", async () => {
    const { host, listeners, confirmations, unlistened, unlistenFor } = fakeHost();
    install(host);
    const cb = vi.fn();
    const stop = subscribe("azan-stopped", cb);
    stop();
    expect(unlistened).toEqual([]);

    confirmations[0].resolve(unlistenFor("azan-stopped"));
    await Promise.resolve();
    await Promise.resolve();
    expect(unlistened).toEqual(["azan-stopped"]);
    expect(listeners.has("azan-stopped")).toBe(false);
    expect(cb).not.toHaveBeenCalled();
  });

  it("an unlisten that throws or rejects is swallowed", async () => {
    const stopThrowing = keepUntilDisposed(async () => () => {
      throw new Error("gone");
    });
    await Promise.resolve();
    await Promise.resolve();
    expect(() => stopThrowing()).not.toThrow();

    const rejection = vi.fn();
    process.on("unhandledRejection", rejection);
    const stopRejecting = keepUntilDisposed(async () => (() => Promise.reject("closed")) as unknown as Unlisten);
    stopRejecting();
    await new Promise((r) => setTimeout(r, 0));
    process.off("unhandledRejection", rejection);
    expect(rejection).not.toHaveBeenCalled();
  });
});
