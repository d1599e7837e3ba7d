// Fails when a window's first load, a lazy chunk, or the whole build outgrows its budget. Run after `npm run build`.
// A window's first load is the entry chunk with its static imports plus its own root (web/windows/<kind>/index.tsx)
// with its static imports, read from Vite's build manifest. Sizes are raw bytes.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { pathToFileURL } from "node:url";

export const LIMITS = {
  entry: 300_000,
  mainWindow: 400_000,
  otherWindow: 330_000,
  lazyChunk: 60_000,
  allJs: 1_000_000,
  css: 60_000,
};

const isJs = (file) => file.endsWith(".js");
const kB = (bytes) => `${(bytes / 1000).toFixed(1)} kB`;

/**
 * The budget verdict for one build.
 * manifest: Vite's manifest; sizes: {path under dist: bytes} of every built file; windowKinds: the folder names
 * under web/windows. Returns the report lines and the failures (empty when the build fits).
 */
export function budgetReport(manifest, sizes, windowKinds, limits = LIMITS) {
  const lines = [];
  const failures = [];
  const sizeOf = (file) => sizes[file] ?? 0;

  // The chunk keys a chunk loads with it: itself and its static imports, transitively.
  const closure = (key, into = new Set()) => {
    if (into.has(key) || !manifest[key]) return into;
    into.add(key);
    for (const next of manifest[key].imports ?? []) closure(next, into);
    return into;
  };
  const jsBytes = (keys) => {
    const files = new Set([...keys].map((k) => manifest[k].file).filter(isJs));
    return { bytes: [...files].reduce((sum, f) => sum + sizeOf(f), 0), files: [...files] };
  };

  const entries = Object.keys(manifest).filter((k) => manifest[k].isEntry);
  if (entries.length !== 1) {
    failures.push(`expected one entry chunk in the manifest, found ${entries.length}`);
    return { lines, failures };
  }
  const entrySet = closure(entries[0]);
  const entry = jsBytes(entrySet);
  lines.push(`shared entry: ${kB(entry.bytes)} of ${kB(limits.entry)}`);
  if (entry.bytes > limits.entry) failures.push(`the shared entry is ${kB(entry.bytes)}, over ${kB(limits.entry)}`);

  const firstLoads = new Set(entrySet);
  for (const kind of windowKinds) {
    const key = Object.keys(manifest).find((k) => new RegExp(`^windows/${kind}/index\\.[jt]sx?$`).test(k));
    if (!key) {
      failures.push(`window ${kind}: its root windows/${kind}/index.tsx is not in the build`);
      continue;
    }
    if (!manifest[key].isDynamicEntry || entrySet.has(key)) {
      failures.push(`window ${kind}: its root is imported statically; every window root is loaded with import()`);
      continue;
    }
    const keys = closure(key, new Set(entrySet));
    for (const k of keys) firstLoads.add(k);
    const load = jsBytes(keys);
    const limit = kind === "main" ? limits.mainWindow : limits.otherWindow;
    lines.push(`window ${kind}: first load ${kB(load.bytes)} of ${kB(limit)} (${load.files.join(", ")})`);
    if (load.bytes > limit) failures.push(`window ${kind}: first load ${kB(load.bytes)}, over ${kB(limit)}`);
  }

  // Everything no window loads at first: views, non-English tables, slices fetched with a view.
  const lazyFiles = new Set(
    Object.keys(manifest)
      .filter((k) => !firstLoads.has(k))
      .map((k) => manifest[k].file)
      .filter(isJs),
  );
  const largest = [...lazyFiles].reduce((max, f) => Math.max(max, sizeOf(f)), 0);
  lines.push(`lazy chunks: ${lazyFiles.size}, largest ${kB(largest)} of ${kB(limits.lazyChunk)}`);
  for (const file of lazyFiles)
    if (sizeOf(file) > limits.lazyChunk) failures.push(`lazy chunk ${file} is ${kB(sizeOf(file))}, over ${kB(limits.lazyChunk)}`);

  const total = (suffix) =>
    Object.entries(sizes)
      .filter(([file]) => file.endsWith(suffix))
      .reduce((sum, [, bytes]) => sum + bytes, 0);
  const allJs = total(".js");
  const css = total(".css");
  lines.push(`all JavaScript: ${kB(allJs)} of ${kB(limits.allJs)}; CSS: ${kB(css)} of ${kB(limits.css)}`);
  if (allJs > limits.allJs) failures.push(`all JavaScript is ${kB(allJs)}, over ${kB(limits.allJs)}`);
  if (css > limits.css) failures.push(`CSS is ${kB(css)}, over ${kB(limits.css)}`);
  return { lines, failures };
}

function filesUnder(root, dir = root, out = {}) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) filesUnder(root, path, out);
    else out[relative(root, path)] = statSync(path).size;
  }
  return out;
}

function main() {
  const web = join(import.meta.dirname, "..");
  const dist = join(web, "dist");
  let manifest;
  try {
    manifest = JSON.parse(readFileSync(join(dist, ".vite", "manifest.json"), "utf8"));
  } catch {
    console.error(`check-budget: ${dist}/.vite/manifest.json is missing; run "npm run build" first`);
    process.exit(1);
  }
  const sizes = filesUnder(dist);
  const windowKinds = readdirSync(join(web, "windows")).filter((n) => statSync(join(web, "windows", n)).isDirectory());
  const { lines, failures } = budgetReport(manifest, sizes, windowKinds);
  for (const line of lines) console.log(`check-budget: ${line}`);
  for (const failure of failures) console.error(`check-budget: FAIL ${failure}`);
  if (failures.length > 0) process.exit(1);
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) main();
