// Types for the unit tests of check-budget.mjs.
export interface ManifestChunk {
  file: string;
  src?: string;
  isEntry?: boolean;
  isDynamicEntry?: boolean;
  imports?: string[];
  dynamicImports?: string[];
  css?: string[];
}
export type Limits = Record<"entry" | "mainWindow" | "otherWindow" | "lazyChunk" | "allJs" | "css", number>;
export declare const LIMITS: Limits;
export declare function budgetReport(
  manifest: Record<string, ManifestChunk>,
  sizes: Record<string, number>,
  windowKinds: string[],
  limits?: Limits,
): { lines: string[]; failures: string[] };
