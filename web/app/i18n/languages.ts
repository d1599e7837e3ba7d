import type { EnglishTable, MessageKey, SharedTable } from "./keys";
import { en } from "./en";
import { fillPlaceholders } from "../helpers";

export const languages = [
  { code: "en", name: "English", dir: "ltr" },
  { code: "es", name: "Español", dir: "ltr" },
  { code: "fr", name: "Français", dir: "ltr" },
  { code: "de", name: "Deutsch", dir: "ltr" },
  { code: "pt", name: "Português", dir: "ltr" },
  { code: "zh", name: "中文", dir: "ltr" },
  { code: "ur", name: "اردو", dir: "rtl" },
  { code: "ar", name: "العربية", dir: "rtl" },
  { code: "hi", name: "हिन्दी", dir: "ltr" },
] as const;

export type LanguageCode = (typeof languages)[number]["code"];
export type TextDirection = "ltr" | "rtl";

export const languageNames: Record<LanguageCode, string> = Object.fromEntries(
  languages.map((l) => [l.code, l.name]),
) as Record<LanguageCode, string>;

type OtherCode = Exclude<LanguageCode, "en">;

// English is built in; every other table is its own chunk, fetched when the language is chosen.
const tableLoaders: { [C in OtherCode]: () => Promise<SharedTable> } = {
  es: () => import("./es").then((m) => m.es),
  fr: () => import("./fr").then((m) => m.fr),
  de: () => import("./de").then((m) => m.de),
  pt: () => import("./pt").then((m) => m.pt),
  zh: () => import("./zh").then((m) => m.zh),
  ur: () => import("./ur").then((m) => m.ur),
  ar: () => import("./ar").then((m) => m.ar),
  hi: () => import("./hi").then((m) => m.hi),
};

const loaded = new Map<LanguageCode, SharedTable | EnglishTable>([["en", en]]);
const loading = new Map<LanguageCode, Promise<void>>();

/** The table of a language once it has arrived (English always); undefined before. */
export function messageTableFor(code: LanguageCode): SharedTable | EnglishTable | undefined {
  return loaded.get(code);
}

/** Fetches a language's table once; a failed fetch is forgotten so that a later choice tries again. */
export function loadMessageTable(code: LanguageCode): Promise<void> {
  if (loaded.has(code)) return Promise.resolve();
  let pending = loading.get(code);
  if (!pending) {
    pending = tableLoaders[code as OtherCode]()
      .then((table) => void loaded.set(code, table))
      .finally(() => loading.delete(code));
    loading.set(code, pending);
  }
  return pending;
}

export function normalizeLanguage(value: unknown): LanguageCode {
  return languages.find((l) => l.code === value)?.code ?? "en";
}

export function textDirection(code: LanguageCode): TextDirection {
  return code === "ur" || code === "ar" ? "rtl" : "ltr";
}

export type TranslateValues = Record<string, string | number>;

/** The current language's text, else English, else the key itself; placeholders filled in. */
export function translate(code: LanguageCode, key: string, values?: TranslateValues): string {
  // A language whose table has not arrived yet reads as English.
  const table = (loaded.get(code) ?? en) as Record<string, string>;
  const english = en as Record<string, string>;
  const own = Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
  const text = own ?? (Object.prototype.hasOwnProperty.call(english, key) ? english[key] : key);
  return fillPlaceholders(text, values);
}

export type { MessageKey };
