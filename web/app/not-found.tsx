"use client";

// A client component: its preload then belongs to the not-found document alone. As a server
// component it would run in every document's render ahead of the site layout, putting the
// remote font's preload before the Latin ones.
import { NotFoundView } from "@/components/shell/not-found-view";
import { preloadFonts } from "@/lib/font-preloads";

export default function NotFound() {
  preloadFonts({ latin: false });
  return <NotFoundView />;
}
