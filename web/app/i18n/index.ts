export { I18nProvider, startupLanguage, useI18n, type I18nContextValue } from "./provider";
export {
  languageNames,
  languages,
  loadMessageTable,
  messageTableFor,
  normalizeLanguage,
  textDirection,
  translate,
  type LanguageCode,
  type MessageKey,
} from "./languages";
