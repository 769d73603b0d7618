import { afterEach, describe, expect, it } from "vitest";
import { lockScroll } from "@/lib/scroll-lock";

function styles() {
  const html = document.documentElement.style;
  const body = document.body.style;
  return [html.overflow, body.overflow, body.position, body.width, html.overscrollBehavior, html.touchAction].join(" ");
}

const FREE = "     ";
const PLAIN = "hidden hidden    ";
const FIXED = "hidden hidden fixed 100%  ";
const STILL = "hidden hidden   none none";

describe("the counted scroll lock", () => {
  const open: (() => void)[] = [];
  afterEach(() => open.splice(0).forEach((r) => r()));
  const take = (hold?: Parameters<typeof lockScroll>[0]) => {
    const release = lockScroll(hold);
    open.push(release);
    return release;
  };

  it("holds until the last holder lets go, in any order", () => {
    const spinner = take({ fixBody: true });
    const page = take();
    expect(styles()).toBe(FIXED);
    spinner();
    expect(styles()).toBe(PLAIN);
    page();
    expect(styles()).toBe(FREE);
  });

  it("keeps each holder's own styles only while that holder holds", () => {
    const landing = take({ noBounce: true });
    const spinner = take({ fixBody: true });
    expect(styles()).toBe("hidden hidden fixed 100% none none");
    landing();
    expect(styles()).toBe(FIXED);
    spinner();
    expect(styles()).toBe(FREE);
    take({ noBounce: true });
    expect(styles()).toBe(STILL);
  });

  it("lets go of a hold once: a second release does not drop another holder's hold", () => {
    const first = take();
    take();
    first();
    first();
    expect(styles()).toBe(PLAIN);
  });
});
