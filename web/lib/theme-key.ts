/** Key-event fields that decide whether the theme key applies. */
export interface ThemeKeyEvent {
  key: string;
  repeat: boolean;
  defaultPrevented: boolean;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

const FORM_FIELDS = new Set(["INPUT", "TEXTAREA", "SELECT"]);

function isEditable(target: EventTarget | null): boolean {
  if (typeof target !== "object" || target === null) return false;
  const el = target as { isContentEditable?: boolean; tagName?: unknown };
  if (el.isContentEditable) return true;
  return typeof el.tagName === "string" && FORM_FIELDS.has(el.tagName.toUpperCase());
}

/** "d" or "D" (Shift allowed) pressed outside a text field, not repeated, not yet handled. */
export function isThemeToggleKey(e: ThemeKeyEvent): boolean {
  if (e.defaultPrevented || e.repeat) return false;
  if (e.metaKey || e.ctrlKey || e.altKey) return false;
  if (e.key !== "d" && e.key !== "D") return false;
  return !isEditable(e.target);
}

/** The explicit choice the key stores: "light" from a dark page, "dark" otherwise. */
export function toggledTheme(resolved: string | undefined): "light" | "dark" {
  return resolved === "dark" ? "light" : "dark";
}

/** The stored theme choices; anything else under the key counts as none. */
export const THEME_CHOICES = ["light", "dark", "system"] as const;

export function isThemeChoice(value: string): boolean {
  return (THEME_CHOICES as readonly string[]).includes(value);
}
