// Matching of the landing palette's entries: the typed letters must appear in the entry's text
// in the same order (case-insensitive, other letters may lie between them). Score in (0, 1]:
// a prefix beats a match inside the text, which beats a scattered one; 0 hides the entry.

export function paletteScore(value: string, search: string): number {
  const text = value.toLowerCase();
  const typed = search.trim().toLowerCase();
  if (typed === "") return 1;
  const at = text.indexOf(typed);
  if (at === 0) return 1;
  if (at > 0) return text[at - 1] === " " ? 0.9 : 0.8;
  let from = 0;
  let first = -1;
  for (const ch of typed) {
    const found = text.indexOf(ch, from);
    if (found < 0) return 0;
    if (first < 0) first = found;
    from = found + 1;
  }
  // tighter matches rank higher: the span the letters cover against the letters typed
  return 0.7 * (typed.length / (from - first));
}

/**
 * What the palette shows for the typed text: in each group the matching entries, best first;
 * the groups that have one, in the order of their best entry. Equal scores (every score, for
 * an empty text) keep the given order.
 */
export function rankPalette<E, G extends { entries: readonly E[] }>(
  groups: readonly G[],
  text: (entry: E) => string,
  search: string,
): (G & { entries: E[] })[] {
  const ranked = <T>(list: readonly T[], score: (t: T) => number) =>
    list
      .map((item, at) => ({ item, at, score: score(item) }))
      .filter((r) => r.score > 0)
      .sort((a, b) => b.score - a.score || a.at - b.at);
  const filled = groups.map((group) => {
    const entries = ranked(group.entries, (e) => paletteScore(text(e), search));
    return { group: { ...group, entries: entries.map((r) => r.item) }, best: entries[0]?.score ?? 0 };
  });
  return ranked(filled, (g) => g.best).map((r) => r.item.group);
}
