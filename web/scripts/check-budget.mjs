// Fails when the built script bundle outgrows its budget. Run after `npm run build`.
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";

const BUDGET_BYTES = 400_000;
const assets = join(import.meta.dirname, "..", "dist", "assets");

let files;
try {
  files = readdirSync(assets).filter((name) => name.endsWith(".js"));
} catch {
  console.error(`check-budget: ${assets} is missing; run "npm run build" first`);
  process.exit(1);
}
const total = files.reduce((sum, name) => sum + statSync(join(assets, name)).size, 0);
const kb = (total / 1000).toFixed(1);
if (total >= BUDGET_BYTES) {
  console.error(`check-budget: built JavaScript is ${kb} kB, over the ${BUDGET_BYTES / 1000} kB budget`);
  process.exit(1);
}
console.log(`check-budget: built JavaScript ${kb} kB of ${BUDGET_BYTES / 1000} kB (${files.join(", ")})`);
