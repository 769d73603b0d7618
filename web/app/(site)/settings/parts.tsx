"use client";

import type { LucideIcon } from "lucide-react";
import { motion } from "motion/react";
import { useId, type ReactNode } from "react";
import { Toggle } from "@/components/ui/toggle";
import type { Config } from "@/lib/settings";

/** A card's way to change one setting. */
export type OnSetting = <K extends keyof Config>(key: K, value: Config[K]) => void;

export function SettingsCard({ title, delay, children }: { title: string; delay: number; children: ReactNode }) {
  return (
    <motion.section
      aria-label={title}
      initial={{ opacity: 0, y: 12 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ delay }}
      className="rounded-[16px] border bg-card p-6 shadow-sm"
    >
      <h2 className="mb-4 font-mono text-sm font-bold text-gold">{title}</h2>
      <div className="flex flex-col gap-4">{children}</div>
    </motion.section>
  );
}

export function Kbd({ children }: { children: ReactNode }) {
  return (
    <kbd className="pointer-events-none relative top-0.5 inline-flex h-[22px] min-w-[22px] items-center justify-center gap-1 rounded-md bg-muted px-1 text-xs font-medium text-muted-foreground [&_svg]:size-3">
      {children}
    </kbd>
  );
}

export function Label({ icon: Icon, children, htmlFor }: { icon?: LucideIcon; children: ReactNode; htmlFor?: string }) {
  return (
    <label htmlFor={htmlFor} className="flex items-center gap-1 text-xs tracking-wider text-muted-foreground uppercase">
      {Icon && <Icon className="size-3" />}
      {children}
    </label>
  );
}

export function Field({
  icon,
  label,
  htmlFor,
  children,
}: {
  icon?: LucideIcon;
  label: string;
  htmlFor?: string;
  children: ReactNode;
}) {
  return (
    <div className="flex flex-col gap-2">
      <Label icon={icon} htmlFor={htmlFor}>
        {icon ? ` ${label}` : label}
      </Label>
      {children}
    </div>
  );
}

export function Row({
  icon: Icon,
  title,
  description,
  ids,
  children,
}: {
  icon: LucideIcon;
  title: string;
  description: ReactNode;
  /** Ids for the title and the description, for the control that they name. */
  ids?: { title: string; description: string };
  children: ReactNode;
}) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="flex min-w-0 items-center gap-3">
        <div className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-muted">
          <Icon className="size-4" />
        </div>
        <div className="min-w-0">
          <p className="font-medium" id={ids?.title}>
            {title}
          </p>
          <p className="text-sm text-muted-foreground" id={ids?.description}>
            {description}
          </p>
        </div>
      </div>
      {children}
    </div>
  );
}

/** A row whose control is a switch, named by the row's title and described by its line below. */
export function SwitchRow({
  icon,
  title,
  description,
  checked,
  onCheckedChange,
  disabled,
  busy,
}: {
  icon: LucideIcon;
  title: string;
  description: string;
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  disabled?: boolean;
  /** Marks the switch's place busy while its change is under way. */
  busy?: boolean;
}) {
  const id = useId();
  const ids = { title: `${id}-title`, description: `${id}-description` };
  const toggle = (
    <Toggle
      checked={checked}
      disabled={disabled}
      onCheckedChange={onCheckedChange}
      aria-labelledby={ids.title}
      aria-describedby={ids.description}
    />
  );
  return (
    <Row icon={icon} title={title} description={description} ids={ids}>
      {busy === undefined ? toggle : <span aria-busy={busy}>{toggle}</span>}
    </Row>
  );
}
