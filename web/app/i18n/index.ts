export { I18nProvider, useI18n, type I18nContextValue } from "./provider";
export {
  languageNames,
  languages,
  messageTables,
  normalizeLanguage,
  textDirection,
  translate,
  type LanguageCode,
  type MessageKey,
} from "./languages";
