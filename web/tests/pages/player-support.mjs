// Shared set-up of the player page tests: an opened reader whose asset addresses play WAV files.
import { fileHarness } from "./harness.mjs";
import { audioRoutes, readerFixtures } from "./reader-fixtures.mjs";

/**
 * Every media element that was given a source or asked to play, kept in window.__media; every
 * start (a source given to an element) counted in window.__plays.
 */
function watchMedia(session) {
  if (sessionStorage.getItem("__player_seeded") !== "1") {
    sessionStorage.setItem("__player_seeded", "1");
    for (const [k, v] of Object.entries(session)) sessionStorage.setItem(k, v);
  }
  window.__media = [];
  window.__plays = 0;
  window.__userMedia = 0;
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    if (!window.__media.includes(this)) window.__media.push(this);
    return play.call(this);
  };
  const src = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, "src");
  Object.defineProperty(HTMLMediaElement.prototype, "src", {
    ...src,
    set(value) {
      if (!window.__media.includes(this)) window.__media.push(this);
      if (value) window.__plays += 1;
      src.set.call(this, value);
    },
  });
  if (navigator.mediaDevices) {
    navigator.mediaDevices.getUserMedia = () => {
      window.__userMedia += 1;
      return Promise.reject(new DOMException("denied", "NotAllowedError"));
    };
  }
}

export function openPlayer(h, path, overrides = {}, { session = { surah_reciter_id: "7001" }, init } = {}) {
  return h.open(path, {
    hostOptions: { fixtures: readerFixtures({ get_settings: { ...readerFixtures().get_settings, reciter_id: 7001 }, ...overrides }) },
    routes: audioRoutes(async (context) => {
      await context.addInitScript(watchMedia, session);
      if (init) await context.addInitScript(init);
    }),
  });
}

/**
 * The page harness of a file of player tests, started before its tests and stopped after them;
 * open(route, overrides, options) opens the reader on it as openPlayer does.
 */
export function playerHarness() {
  const harness = fileHarness();
  return { open: (route, overrides, options) => openPlayer(harness(), route, overrides, options) };
}

/** The page's player bar. */
export const bar = (page) => page.locator("[data-player-bar]");

/** The page's chapter element: its address, time, paused and loop flags. */
export function chapterAudio(page) {
  return page.evaluate(() => {
    const a = document.querySelector("[data-reader] audio");
    return a && { src: a.getAttribute("src"), time: a.currentTime, paused: a.paused, loop: a.loop, error: a.error && a.error.code };
  });
}

export const callsOf = (page, cmd) => page.evaluate((c) => window.__fakeHost.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);

export const path = (chapter, reciter, seconds) => `/data/vantorelle/audio/${String(chapter).padStart(3, "0")}_${reciter}-${seconds}s.wav`;
