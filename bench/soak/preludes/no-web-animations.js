// Prelude for soak_host, run before visit-routes.js (--prelude no-web-animations.js --prelude
// visit-routes.js): Web Animations off. Element.prototype.animate puts the last keyframe's
// values in the element's style at once and returns a finished animation of no element. Noted
// as "animate calls".
const note = (what, n) => { (window.__preludeNotes ||= {})[what] = n; };
let animateCalls = 0;
const last = (v) => (Array.isArray(v) ? v[v.length - 1] : v);
Element.prototype.animate = function (keyframes) {
  const end = Array.isArray(keyframes) ? keyframes[keyframes.length - 1] || {} : keyframes || {};
  for (const [name, value] of Object.entries(end)) {
    const v = last(value);
    if (name === 'offset' || name === 'easing' || name === 'composite' || v == null) continue;
    if (name.startsWith('--')) this.style.setProperty(name, String(v));
    else this.style[name] = v;
  }
  const done = new Animation(new KeyframeEffect(null, null, 0), document.timeline);
  done.finish();
  note('animate calls', ++animateCalls);
  return done;
};
