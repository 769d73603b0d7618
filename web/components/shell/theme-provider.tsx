"use client";

import { ThemeProvider as ThemesProvider, useTheme } from "next-themes";
import { useEffect, type ReactNode } from "react";
import { THEME_KEY } from "@/lib/storage-keys";
import { THEME_SHAPE, readStoredValue } from "@/lib/stored-shapes";
import { isThemeToggleKey, toggledTheme } from "@/lib/theme-key";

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

if (typeof window !== "undefined") dropUnknownTheme();

export function ThemeProvider({ children }: { children: ReactNode }) {
  return (
    <ThemesProvider
      attribute="class"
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
  );
}
