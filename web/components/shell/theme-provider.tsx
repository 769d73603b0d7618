"use client";

import { ThemeProvider as ThemesProvider, useTheme } from "next-themes";
import { useEffect, type ReactNode } from "react";
import { THEME_KEY } from "@/lib/storage-keys";
import { THEME_SHAPE, readStoredValue } from "@/lib/stored-shapes";
import { THEME_CHOICES, isThemeChoice, isThemeToggleKey, toggledTheme } from "@/lib/theme-key";

/** The stored choice ("light", "dark", "system") and the resolved theme, for the pages. */
export { useTheme };

export const THEME_STORAGE_KEY = THEME_KEY;
export const THEME_COLOR_DARK = "#181818";
export const THEME_COLOR_LIGHT = "#ffffff";

/** Switches between light and dark with the "d" key anywhere outside a text field. */
export function ThemeHotkey() {
  const { resolvedTheme, setTheme } = useTheme();
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isThemeToggleKey(e)) setTheme(toggledTheme(resolvedTheme));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [resolvedTheme, setTheme]);
  return null;
}

/**
 * Keeps the first theme-color meta element on the resolved theme's colour. The router renders
 * the head's meta elements afresh on client navigation, so a replaced or reset element is
 * corrected as well.
 */
export function ThemeColorMeta() {
  const { resolvedTheme } = useTheme();
  useEffect(() => {
    if (!resolvedTheme) return;
    const colour = resolvedTheme === "dark" ? THEME_COLOR_DARK : THEME_COLOR_LIGHT;
    const apply = () => {
      const meta = document.querySelector('meta[name="theme-color"]');
      if (meta && meta.getAttribute("content") !== colour) meta.setAttribute("content", colour);
    };
    apply();
    const observer = new MutationObserver(apply);
    observer.observe(document.head, { childList: true, subtree: true, attributes: true, attributeFilter: ["content"] });
    return () => observer.disconnect();
  }, [resolvedTheme]);
  return null;
}

/** A stored theme other than "light", "dark" or "system" is removed, before the provider reads it. */
export function dropUnknownTheme(): void {
  try {
    readStoredValue(window.localStorage, THEME_STORAGE_KEY, THEME_SHAPE, { raw: true });
  } catch {
    // storage unavailable: the provider finds no theme either
  }
}

/**
 * Runs ahead of the theme library's script before the first paint: a stored theme that is no
 * choice is removed, so the library resolves "system" and only "light" or "dark" becomes a class
 * of the root. Storage that cannot be read is left alone.
 */
const THEME_GUARD_SCRIPT =
  `try{var k=${JSON.stringify(THEME_STORAGE_KEY)},t=localStorage.getItem(k);` +
  `if(t!==null&&${JSON.stringify(THEME_CHOICES)}.indexOf(t)<0)localStorage.removeItem(k)}catch(e){}`;

/** A theme another document stores that is no choice is not taken over (the library's listener comes later). */
function ignoreUnknownThemeChange(e: StorageEvent) {
  if (e.key === THEME_STORAGE_KEY && e.newValue !== null && !isThemeChoice(e.newValue)) e.stopImmediatePropagation();
}

if (typeof window !== "undefined") {
  dropUnknownTheme();
  window.addEventListener("storage", ignoreUnknownThemeChange);
}

/** The root's class for each resolved theme: the library adds no other. */
const THEME_CLASSES = { light: "light", dark: "dark" };

export function ThemeProvider({ children }: { children: ReactNode }) {
  return (
    <>
      <script suppressHydrationWarning dangerouslySetInnerHTML={{ __html: THEME_GUARD_SCRIPT }} />
      <ThemesProvider
        attribute="class"
        value={THEME_CLASSES}
        storageKey={THEME_STORAGE_KEY}
        defaultTheme="system"
        enableSystem
        enableColorScheme
        disableTransitionOnChange
      >
        <ThemeHotkey />
        <ThemeColorMeta />
        {children}
      </ThemesProvider>
    </>
  );
}
