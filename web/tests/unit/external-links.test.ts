import { afterEach, describe, expect, it, vi } from "vitest";
import { SOURCE_URL, WEBSITE_URL, openExternal } from "@/lib/external-links";

describe("openExternal", () => {
  afterEach(() => {
    delete (window as { __vantorelle?: unknown }).__vantorelle;
  });

  const install = (openUrl: (url: string) => unknown) =>
    Object.defineProperty(window, "__vantorelle", { value: { openUrl }, configurable: true });

  it("hands the address to the host's open operation", () => {
    const openUrl = vi.fn(() => Promise.resolve(undefined));
    install(openUrl);
    openExternal(SOURCE_URL);
    openExternal(WEBSITE_URL);
    expect(openUrl.mock.calls).toEqual([[SOURCE_URL], [WEBSITE_URL]]);
  });

  it.each([
    ["a refusal", () => Promise.reject("not allowed to open")],
    [
      "a throw",
      () => {
        throw new Error("gone");
      },
    ],
  ])("swallows %s without an unhandled rejection", async (_, impl) => {
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    try {
      install(impl);
      expect(() => openExternal(SOURCE_URL)).not.toThrow();
      await new Promise((r) => setTimeout(r, 20));
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off("unhandledRejection", unhandled);
    }
  });

  it("without a host it does nothing", async () => {
    expect(() => openExternal(WEBSITE_URL)).not.toThrow();
  });

  it("both addresses are https", () => {
    for (const u of [SOURCE_URL, WEBSITE_URL]) expect(new URL(u).protocol).toBe("https:");
  });
});
