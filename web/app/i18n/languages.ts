import type { EnglishTable, MessageKey, SharedTable } from "./keys";
import { ar } from "./ar";
import { de } from "./de";
import { en } from "./en";
import { es } from "./es";
import { fr } from "./fr";
import { hi } from "./hi";
import { pt } from "./pt";
import { ur } from "./ur";
import { zh } from "./zh";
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

/** English carries every key; every other language exactly the shared ones. */
export type MessageTables = { en: EnglishTable } & { [C in Exclude<LanguageCode, "en">]: SharedTable };

export const messageTables: MessageTables = {
  en,
  es,
  fr,
  de,
  pt,
  zh,
  ur,
  ar,
  hi,
};

export function normalizeLanguage(value: unknown): LanguageCode {
  return languages.find((l) => l.code === value)?.code ?? "en";
}

export function textDirection(code: LanguageCode): TextDirection {
  return code === "ur" || code === "ar" ? "rtl" : "ltr";
}

export type TranslateValues = Record<string, string | number>;

/** The current language's text, else English, else the key itself; placeholders filled in. */
export function translate(code: LanguageCode, key: string, values?: TranslateValues): string {
  const table = messageTables[code] as Record<string, string>;
  const english = messageTables.en as Record<string, string>;
  const own = Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
  const text = own ?? (Object.prototype.hasOwnProperty.call(english, key) ? english[key] : key);
  return fillPlaceholders(text, values);
}

export type { MessageKey };
