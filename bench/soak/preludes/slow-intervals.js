// Prelude for soak_host, run before visit-routes.js (--prelude slow-intervals.js --prelude
// visit-routes.js): the page's intervals slowed to one run in ten seconds at most (the
// prayer-time clock ticks every second). Noted as "intervals".
const note = (what, n) => { (window.__preludeNotes ||= {})[what] = n; };
let intervals = 0;
const realSetInterval = window.setInterval;
window.setInterval = function (fn, ms, ...args) {
  note('intervals', ++intervals);
  return realSetInterval.call(window, fn, Math.max(Number(ms) || 0, 10000), ...args);
};
