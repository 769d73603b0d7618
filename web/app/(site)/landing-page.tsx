"use client";

import { CogIcon, GlobeIcon, HeadphonesIcon } from "lucide-react";
import { motion } from "motion/react";
import { useRouter } from "next/navigation";
import { useEffect, useLayoutEffect, useState, type ReactNode } from "react";
import { BrandMark } from "@/components/icons/brand-mark";
import { useTheme } from "@/components/shell/theme-provider";
import { Button } from "@/components/ui/button";
import {
  Command,
  CommandDialog,
  CommandEmpty,
  CommandGroup,
  CommandInput,
  CommandItem,
  CommandList,
} from "@/components/ui/command";
import { SOURCE_URL, WEBSITE_URL, openExternal } from "@/lib/external-links";
import { paletteScore } from "./palette-filter";

const useIsoLayoutEffect = typeof window === "undefined" ? useEffect : useLayoutEffect;

const GOLD = "#b59043";

/** Final vertical offsets of the four blocks, in px (negative is upwards). */
const REST_OFFSET = { icon: -100, wordMark: -105, button: -110, links: -95 } as const;

/** The landing page's hold on the document: no scrolling, no bounce; released to the defaults. */
function holdDocument(held: boolean) {
  const html = document.documentElement.style;
  document.body.style.overflow = held ? "hidden" : "unset";
  html.overflow = held ? "hidden" : "unset";
  html.overscrollBehavior = held ? "none" : "auto";
  html.touchAction = held ? "none" : "auto";
}

/**
 * Keeps the document from scrolling or bouncing while the page is shown. The page transition
 * clears the overflow styles in its own layout effect, which runs after this one in the same
 * commit, so the lock is applied once more right after that commit (still before the first
 * paint). Releasing in a layout cleanup runs before the transition locks the document for the
 * next route, so its lock is the one that stands.
 */
function useDocumentScrollLock() {
  useIsoLayoutEffect(() => {
    let live = true;
    holdDocument(true);
    queueMicrotask(() => {
      if (live) holdDocument(true);
    });
    return () => {
      live = false;
      holdDocument(false);
    };
  }, []);
}

/** One block of the screen, entering from a viewport lower to its resting offset. */
function Rise({ to, className, children }: { to: number; className?: string; children: ReactNode }) {
  return (
    <motion.div
      className={className}
      initial={{ opacity: 0, y: "100vh" }}
      animate={{ opacity: 1, y: to }}
      transition={{ duration: 0.6, ease: "easeOut" }}
    >
      {children}
    </motion.div>
  );
}

function OutsideLink({ icon, gap, label, url }: { icon: ReactNode; gap: string; label: string; url: string }) {
  return (
    <button
      type="button"
      className={`group flex cursor-pointer items-center ${gap} bg-transparent p-0 text-inherit outline-none focus-visible:underline`}
      onClick={() => openExternal(url)}
    >
      {icon}
      <span className="relative">
        {label}
        <span
          aria-hidden="true"
          data-underline=""
          className="absolute -bottom-0.5 left-0 h-px w-0 bg-[#99a1af] transition-[width] duration-200 group-hover:w-full"
        />
      </span>
    </button>
  );
}

const PICTURE = "mr-2 size-6";
const FORCED_ICON = "mr-2 size-[22px] shrink-0";

export default function LandingPage() {
  const router = useRouter();
  const { resolvedTheme } = useTheme();
  const [open, setOpen] = useState(false);
  const [mounted, setMounted] = useState(false);

  useDocumentScrollLock();
  useEffect(() => setMounted(true), []);

  const prayerPicture = mounted && resolvedTheme === "dark" ? "/prayerwhite.png" : "/prayer.png";

  return (
    <div className="flex min-h-screen flex-col items-center justify-center overflow-hidden px-4 py-2">
      <Rise to={REST_OFFSET.icon} className="select-none">
        <img src="/icon.ico" alt="Vantorelle" width={250} height={250} decoding="async" draggable={false} />
      </Rise>
      <Rise to={REST_OFFSET.wordMark} className="mt-3">
        <p className="text-2xl font-bold">
          Vanto<span style={{ color: GOLD }}>relle</span>
        </p>
      </Rise>
      <Rise to={REST_OFFSET.button} className="mt-6">
        <Button
          variant="default"
          size="wide"
          className="bg-[#b59043] px-6 py-2 text-white hover:bg-[#a07c3d]"
          onClick={() => setOpen(true)}
        >
          Get Started
        </Button>
      </Rise>
      <Rise to={REST_OFFSET.links} className="mt-4">
        <div className="flex items-center gap-4 text-sm text-[#99a1af]" data-link-row="">
          <OutsideLink icon={<BrandMark size={16} />} gap="gap-2" label="GitHub" url={SOURCE_URL} />
          <span>;)</span>
          <OutsideLink icon={<GlobeIcon size={16} />} gap="gap-1" label="Website" url={WEBSITE_URL} />
        </div>
      </Rise>

      <CommandDialog open={open} onOpenChange={setOpen} className="sm:max-w-xl">
        <Command
          filter={paletteScore}
          className={[
            "[&_[cmdk-group]]:px-2 [&_[cmdk-group]:not([hidden])~[cmdk-group]]:pt-0",
            "[&_[cmdk-group-heading]]:px-2 [&_[cmdk-group-heading]]:font-medium [&_[cmdk-group-heading]]:text-muted-foreground",
            "[&_[cmdk-item]]:px-2 [&_[cmdk-item]]:py-3 [&_[cmdk-item]_svg:not([class*='size-'])]:size-5",
          ].join(" ")}
        >
          <CommandInput placeholder="Search pages..." className="h-12" />
          <CommandList>
            <CommandEmpty>No results found.</CommandEmpty>
            <CommandGroup heading="Navigation">
              <CommandItem value="Read" redirect="/home">
                <img src="/quran.png" alt="quran" width={28} height={28} className={PICTURE} draggable={false} />
                Read
              </CommandItem>
              <CommandItem value="Listen" redirect="/home">
                <HeadphonesIcon className="mr-2" />
                Listen
              </CommandItem>
              <CommandItem value="Prayer Times" redirect="/ptimes">
                <img src={prayerPicture} alt="ptimes" width={28} height={28} className={PICTURE} draggable={false} />
                Prayer Times
              </CommandItem>
            </CommandGroup>
            <CommandGroup heading="Links">
              <CommandItem
                value="GitHub"
                onSelect={() => {
                  setOpen(false);
                  openExternal(SOURCE_URL);
                }}
              >
                <BrandMark className={FORCED_ICON} />
                GitHub
              </CommandItem>
              <CommandItem
                value="Settings"
                onSelect={() => {
                  setOpen(false);
                  router.push("/settings");
                }}
              >
                <CogIcon className={FORCED_ICON} />
                Settings
              </CommandItem>
              <CommandItem
                value="Website"
                onSelect={() => {
                  setOpen(false);
                  openExternal(WEBSITE_URL);
                }}
              >
                <img
                  src="/icon.ico"
                  alt="Website"
                  width={24}
                  height={24}
                  className="mr-2 size-6 min-w-6 shrink-0 object-contain"
                  draggable={false}
                />
                Website
              </CommandItem>
            </CommandGroup>
          </CommandList>
        </Command>
      </CommandDialog>
    </div>
  );
}
