"use client";

import { useEffect } from "react";

/** Shown in place of the chapter reader when rendering it throws. */
export default function SurahError({ error }: { error: Error & { digest?: string }; reset: () => void }) {
  useEffect(() => {
    console.error(error);
  }, [error]);

  return <SurahErrorView />;
}

/** The route's error view: also what the reader shows when its verses could not be loaded. */
export function SurahErrorView() {
  return (
    <div className="flex min-h-[60vh] flex-col items-center justify-center gap-3 px-4 text-center">
      <div className="text-4xl font-bold">!</div>
      <h1 className="text-xl font-semibold">Could not load surah</h1>
      <p className="max-w-md text-sm text-muted-foreground">Something went wrong while loading this surah.</p>
      <button
        type="button"
        onClick={() => window.location.reload()}
        className="mt-2 rounded-full border px-4 py-2 text-sm font-medium hover:bg-muted"
      >
        Reload page
      </button>
    </div>
  );
}
