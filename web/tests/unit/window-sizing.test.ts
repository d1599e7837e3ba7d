import { describe, expect, it } from "vitest";
import type { WindowSize } from "../../app/commands";
import { RESIZE_WARNING, createViewModeSizer } from "../../app/window-sizing";

function fakeWindow(initial: WindowSize, scale = 1) {
  let size = { ...initial };
  const ops: string[] = [];
  let failOn: string | null = null;
  const op = (name: string) => {
    if (failOn === name) throw new Error("refused");
  };
  return {
    ops,
    set failing(name: string | null) {
      failOn = name;
    },
    get size() {
      return size;
    },
    win: {
      scaleFactor: async () => scale,
      innerSize: async () => ({ width: size.width * scale, height: size.height * scale }),
      setSize: async (s: WindowSize) => {
        op("setSize");
        ops.push(`size ${s.width}x${s.height}`);
        size = { ...s };
      },
      setMinSize: async (s: WindowSize) => {
        op("setMinSize");
        ops.push(`min ${s.width}x${s.height}`);
      },
      isFullscreen: async () => false,
      setFullscreen: async () => undefined,
      close: async () => undefined,
    },
  };
}

function memory(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return { data, getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v) };
}

describe("window sizing for the view modes", () => {
  it("remembers the full size on the way to compact and restores it", async () => {
    const w = fakeWindow({ width: 1400, height: 900 }, 2);
    const storage = memory();
    const apply = createViewModeSizer({ getWindow: () => w.win, storage });
    await apply("compact", { captureFullSize: true });
    expect(w.ops).toEqual(["min 520x560", "size 580x720"]);
    expect(JSON.parse(storage.data.get("velmaro.fullWindowSize")!)).toEqual({ width: 1400, height: 900 });
    await apply("full");
    expect(w.ops.slice(2)).toEqual(["size 1400x900", "min 1100x740"]);
  });

  it("remembers nothing from a window that is already small, and uses the default then", async () => {
    const w = fakeWindow({ width: 600, height: 700 });
    const storage = memory();
    const apply = createViewModeSizer({ getWindow: () => w.win, storage });
    await apply("compact", { captureFullSize: true });
    await apply("full");
    expect(storage.data.has("velmaro.fullWindowSize")).toBe(false);
    expect(w.size).toEqual({ width: 1280, height: 820 });
  });

  it.each([
    ['{"width":900,"height":600}', { width: 1100, height: 740 }],
    ['{"width":1500,"height":950}', { width: 1500, height: 950 }],
    ['{"width":"1500","height":950}', { width: 1280, height: 820 }],
    ['{"width":0,"height":950}', { width: 1280, height: 820 }],
    ["not json", { width: 1280, height: 820 }],
  ])("a remembered full size of %s opens full mode at %j", async (stored, expected) => {
    const w = fakeWindow({ width: 580, height: 720 });
    const apply = createViewModeSizer({ getWindow: () => w.win, storage: memory({ "velmaro.fullWindowSize": stored }) });
    await apply("full");
    expect(w.size).toEqual(expected);
  });

  it("only the newest of quick requests takes effect", async () => {
    const w = fakeWindow({ width: 1400, height: 900 });
    const apply = createViewModeSizer({ getWindow: () => w.win, storage: memory() });
    const first = apply("compact", { captureFullSize: true });
    const second = apply("full");
    await Promise.all([first, second]);
    expect(w.size).toEqual({ width: 1280, height: 820 });
    expect(w.ops.filter((o) => o.startsWith("size"))).toEqual(["size 1280x820"]);
  });

  it("a refused window operation only writes a console warning, and later requests still run", async () => {
    const w = fakeWindow({ width: 1400, height: 900 });
    const warnings: string[] = [];
    const apply = createViewModeSizer({ getWindow: () => w.win, storage: memory(), warn: (m) => warnings.push(m) });
    w.failing = "setMinSize";
    await apply("compact", { captureFullSize: true });
    expect(warnings).toEqual([RESIZE_WARNING]);
    w.failing = null;
    await apply("compact");
    expect(w.size).toEqual({ width: 580, height: 720 });
  });

  it("does nothing without the shell", async () => {
    const apply = createViewModeSizer({ getWindow: () => undefined, storage: memory() });
    await expect(apply("compact", { captureFullSize: true })).resolves.toBeUndefined();
  });
});
