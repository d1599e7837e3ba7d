import { describe, expect, it } from "vitest";
import { LIMITS, budgetReport, type ManifestChunk } from "../../scripts/check-budget.mjs";

const kinds = ["main", "toolbar"];

/** A build like Vite's: the entry, a kit chunk both windows share, two window roots and a lazy table. */
function build(change: (m: Record<string, ManifestChunk>, sizes: Record<string, number>) => void = () => undefined) {
  const manifest: Record<string, ManifestChunk> = {
    "index.html": {
      file: "assets/index.js",
      isEntry: true,
      css: ["assets/index.css"],
      dynamicImports: ["windows/main/index.tsx", "windows/toolbar/index.tsx", "app/i18n/de.ts"],
    },
    _kit: { file: "assets/kit.js", imports: ["index.html"] },
    "windows/main/index.tsx": { file: "assets/main.js", isDynamicEntry: true, imports: ["_kit", "index.html"] },
    "windows/toolbar/index.tsx": { file: "assets/toolbar.js", isDynamicEntry: true, imports: ["_kit", "index.html"] },
    "app/i18n/de.ts": { file: "assets/de.js", isDynamicEntry: true },
  };
  const sizes: Record<string, number> = {
    "index.html": 500,
    "assets/index.js": 240_000,
    "assets/kit.js": 40_000,
    "assets/main.js": 50_000,
    "assets/toolbar.js": 10_000,
    "assets/de.js": 8_000,
    "assets/index.css": 40_000,
    "assets/font.woff2": 90_000,
  };
  change(manifest, sizes);
  // A lower entry limit, so that the entry can be over it while every window still fits.
  return budgetReport(manifest, sizes, kinds, { ...LIMITS, entry: 270_000 });
}

describe("the size budget per window's first load", () => {
  it("counts the entry, the shared chunks and the window's own root once each", () => {
    const { lines, failures } = build();
    expect(failures).toEqual([]);
    expect(lines).toContain("shared entry: 240.0 kB of 270.0 kB");
    expect(lines.find((l) => l.startsWith("window main:"))).toContain("first load 330.0 kB");
    expect(lines.find((l) => l.startsWith("window toolbar:"))).toContain("first load 290.0 kB");
    // The woff2 font is neither JavaScript nor CSS.
    expect(lines).toContain("all JavaScript: 348.0 kB of 1000.0 kB; CSS: 40.0 kB of 60.0 kB");
  });

  it.each<[string, (m: Record<string, ManifestChunk>, s: Record<string, number>) => void, string]>([
    ["the entry", (_m, s) => void (s["assets/index.js"] = 280_000), "the shared entry is 280.0 kB, over 270.0 kB"],
    ["the main window", (_m, s) => void (s["assets/main.js"] = 121_000), "window main: first load 401.0 kB, over"],
    // The same 340 kB that the main window may load is too much for any other window.
    ["another window", (_m, s) => void (s["assets/toolbar.js"] = 60_000), "window toolbar: first load 340.0 kB, over 330.0 kB"],
    ["a lazy chunk", (_m, s) => void (s["assets/de.js"] = 61_000), "lazy chunk assets/de.js is 61.0 kB, over 60.0 kB"],
    ["the CSS", (_m, s) => void (s["assets/index.css"] = 60_001), "CSS is 60.0 kB, over 60.0 kB"],
    [
      "a window root imported statically",
      (m) => {
        m["index.html"].imports = ["windows/toolbar/index.tsx"];
        m["windows/toolbar/index.tsx"].isDynamicEntry = false;
      },
      "window toolbar: its root is imported statically",
    ],
    ["a window missing from the build", (m) => void delete m["windows/toolbar/index.tsx"], "window toolbar: its root"],
  ])("fails when %s is over its limit or out of place", (_what, change, failure) => {
    expect(build(change).failures.filter((f) => f.includes(failure))).toHaveLength(1);
  });

  it("a chunk that a window loads at first is not held to the lazy limit", () => {
    expect(LIMITS.lazyChunk).toBeLessThan(70_000);
    expect(build((_m, s) => void (s["assets/kit.js"] = 70_000)).failures).toEqual([]);
  });
});
