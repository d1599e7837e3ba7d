// The page's layout rules that the bundler would not catch: a window kind without a root folder (or a root
// folder that no kind opens), and a kit component that reaches into the main window's store.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { windowKinds } from "../../app/window-kinds";

const web = join(import.meta.dirname, "..", "..");
const folders = (dir: string) => readdirSync(join(web, dir)).filter((n) => statSync(join(web, dir, n)).isDirectory());

describe("page layout", () => {
  it("each window kind of the table has its root folder, and each root folder is a kind", () => {
    const kinds = windowKinds.map((row) => row.kind);
    expect([...folders("windows")].sort()).toEqual([...kinds].sort());
    for (const kind of kinds) expect(existsSync(join(web, "windows", kind, "index.tsx")), kind).toBe(true);
  });

  it("the interface kit imports nothing of the store", () => {
    for (const name of readdirSync(join(web, "app", "kit"))) {
      const source = readFileSync(join(web, "app", "kit", name), "utf8");
      expect(source, name).not.toMatch(/from\s+["'][^"']*\/store(\/[^"']*)?["']/);
    }
  });
});
