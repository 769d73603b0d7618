"use client";

import { useEffect } from "react";

/** Shown in the page area when rendering a page throws. */
export function RootErrorView({ error }: { error: Error & { digest?: string } }) {
  useEffect(() => {
    console.error(error);
  }, [error]);

  return (
    <div className="flex min-h-[60vh] translate-y-[60px] flex-col items-center justify-center gap-4 px-4 text-center">
      <img
        src="/icon.ico"
        alt="vantorelle"
        width={220}
        height={220}
        loading="lazy"
        decoding="async"
        draggable={false}
      />
      <h1 className="text-xl font-semibold">Something went wrong</h1>
      <p className="max-w-md text-muted-foreground">&quot;{error.message}&quot;</p>
      <p className="text-xs font-bold text-muted-foreground">Provide this error to the dev.</p>
      <button
        type="button"
        onClick={() => window.location.reload()}
        className="rounded-xl bg-foreground/10 px-4 py-2 text-sm font-medium hover:bg-foreground/20"
      >
        Try again
      </button>
    </div>
  );
}
