"use client";

import { CogIcon, GlobeIcon, HeadphonesIcon } from "lucide-react";
import { motion } from "motion/react";
import { useRouter } from "next/navigation";
import { useEffect, useMemo, useState, type ReactNode } from "react";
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
import { useScrollLock } from "@/hooks/use-scroll-lock";
import { SOURCE_URL, WEBSITE_URL, openExternal } from "@/lib/external-links";
import { rankPalette } from "./palette-filter";

/** Final vertical offsets of the four blocks, in px (negative is upwards). */
const REST_OFFSET = { icon: -100, wordMark: -105, button: -110, links: -95 } as const;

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

interface Entry {
  /** The visible text, which the filter matches. */
  text: string;
  picture: ReactNode;
  /** Replaces the current route ("Navigation" entries); otherwise `choose` runs. */
  redirect?: string;
  choose?: () => void;
}

interface Group {
  heading: string;
  entries: Entry[];
}

/**
 * The palette's groups and entries, filtered and ranked here: the palette component ranks the
 * entries inside a group but not the groups, so the page draws what matches in its order and
 * the component highlights the first entry drawn. Its own component, so that the typed text
 * goes with the dialog.
 */
function Palette({ groups }: { groups: Group[] }) {
  const [search, setSearch] = useState("");
  const shown = useMemo(() => rankPalette(groups, (e: Entry) => e.text, search), [groups, search]);
  return (
    <Command
      shouldFilter={false}
      className={[
        "[&_[cmdk-group]]:px-2 [&_[cmdk-group]:not([hidden])~[cmdk-group]]:pt-0",
        "[&_[cmdk-item]]:px-2 [&_[cmdk-item]]:py-3 [&_[cmdk-item]_svg:not([class*='size-'])]:size-5",
      ].join(" ")}
    >
      {/* The component keeps the text (a text set from outside puts WebKit's caret before it); the page follows. */}
      <CommandInput placeholder="Search pages..." className="h-12" onValueChange={setSearch} />
      <CommandList>
        <CommandEmpty>No results found.</CommandEmpty>
        {shown.map((g) => (
          // The heading's padding is set on the group itself, where it merges with the group's own.
          <CommandGroup key={g.heading} heading={g.heading} className="[&_[cmdk-group-heading]]:px-2">
            {g.entries.map((e) => (
              <CommandItem key={e.text} value={e.text} redirect={e.redirect} onSelect={e.choose}>
                {e.picture}
                {e.text}
              </CommandItem>
            ))}
          </CommandGroup>
        ))}
      </CommandList>
    </Command>
  );
}

export default function LandingPage() {
  const router = useRouter();
  const { resolvedTheme } = useTheme();
  const [open, setOpen] = useState(false);
  const [mounted, setMounted] = useState(false);

  // The document neither scrolls nor bounces while the page is shown.
  useScrollLock(true, { noBounce: true });
  useEffect(() => setMounted(true), []);

  const prayerPicture = mounted && resolvedTheme === "dark" ? "/prayerwhite.png" : "/prayer.png";
  const groups = useMemo<Group[]>(
    () => [
      {
        heading: "Navigation",
        entries: [
          {
            text: "Read",
            redirect: "/home",
            picture: <img src="/quran.png" alt="quran" width={28} height={28} className={PICTURE} draggable={false} />,
          },
          { text: "Listen", redirect: "/home", picture: <HeadphonesIcon className="mr-2" /> },
          {
            text: "Prayer Times",
            redirect: "/ptimes",
            picture: (
              <img src={prayerPicture} alt="ptimes" width={28} height={28} className={PICTURE} draggable={false} />
            ),
          },
        ],
      },
      {
        heading: "Links",
        entries: [
          {
            text: "GitHub",
            picture: <BrandMark className={FORCED_ICON} />,
            choose: () => {
              setOpen(false);
              openExternal(SOURCE_URL);
            },
          },
          {
            text: "Settings",
            picture: <CogIcon className={FORCED_ICON} />,
            choose: () => {
              setOpen(false);
              router.push("/settings");
            },
          },
          {
            text: "Website",
            picture: (
              <img
                src="/icon.ico"
                alt="Website"
                width={24}
                height={24}
                className="mr-2 size-6 min-w-6 shrink-0 object-contain"
                draggable={false}
              />
            ),
            choose: () => {
              setOpen(false);
              openExternal(WEBSITE_URL);
            },
          },
        ],
      },
    ],
    [prayerPicture, router],
  );

  return (
    <div className="flex min-h-screen flex-col items-center justify-center overflow-hidden px-4 py-2">
      <Rise to={REST_OFFSET.icon} className="select-none">
        {/* smaller in a low window, so that the raised group stays below the title bar */}
        <img
          src="/icon.ico"
          alt="Vantorelle"
          width={250}
          height={250}
          decoding="async"
          draggable={false}
          className="size-[clamp(96px,calc(100vh-350px),250px)]"
        />
      </Rise>
      <Rise to={REST_OFFSET.wordMark} className="mt-3">
        <p className="text-2xl font-bold">
          Vanto<span className="text-gold">relle</span>
        </p>
      </Rise>
      <Rise to={REST_OFFSET.button} className="mt-6">
        <Button
          variant="default"
          size="wide"
          className="bg-gold px-6 py-2 text-white hover:bg-[#a07c3d]"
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
        <Palette groups={groups} />
      </CommandDialog>
    </div>
  );
}
