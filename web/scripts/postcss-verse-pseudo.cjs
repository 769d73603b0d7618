// The reset rules that name every element's ::before and ::after make the engine resolve both
// pseudo-elements for each element they match, twice the style time of a chapter's thousands of
// word spans (bench/web/RESULTS.md). Inside a verse block no pseudo-element needs them (the one
// there, the end marker, sets its own box), so those selectors leave the blocks' descendants out.
const BARE = /^::?(before|after)$/;
const OUTSIDE_VERSES = ":not([data-verse] *)";

/** Selector list with each bare ::before / ::after kept off the descendants of verse blocks. */
function rewrite(selector) {
  const parts = selector.split(",").map((s) => s.trim());
  if (!parts.some((s) => BARE.test(s))) return selector;
  return parts.map((s) => (BARE.test(s) ? `${OUTSIDE_VERSES}${s.replace(/^:+/, "::")}` : s)).join(",");
}

module.exports = () => ({
  postcssPlugin: "verse-pseudo",
  Rule(rule) {
    const next = rewrite(rule.selector);
    if (next !== rule.selector) rule.selector = next;
  },
});
module.exports.postcss = true;
module.exports.rewrite = rewrite;
