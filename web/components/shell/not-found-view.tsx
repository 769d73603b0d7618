"use client";

import { HouseIcon } from "lucide-react";
import { motion } from "motion/react";
import { useRouter } from "next/navigation";

/** Shown for a route outside the route table. */
export function NotFoundView() {
  const router = useRouter();
  return (
    <motion.div
      data-not-found=""
      className="flex translate-y-20 flex-col items-center justify-center gap-4"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
    >
      <img
        src="/icon.ico"
        alt="vantorelle"
        width={330}
        height={330}
        loading="lazy"
        decoding="async"
        draggable={false}
      />
      <h1 className="text-4xl font-bold">How&apos;d you get here?</h1>
      <p className="text-lg font-medium">jokes aside, here go back home brother you need it</p>
      <p className="text-xs font-bold text-foreground/60">i still don&apos;t know how you got here</p>
      <button
        type="button"
        onClick={() => router.replace("/")}
        className="flex items-center gap-2 rounded-xl bg-foreground/10 px-7 py-3 text-sm font-medium hover:bg-foreground/20"
      >
        <HouseIcon size={20} />
        Go home
      </button>
    </motion.div>
  );
}
