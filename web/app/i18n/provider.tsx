import { createContext, useCallback, useContext, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { commands } from "../commands";
import { useNativeEvent } from "../use-native-event";
import {
  loadMessageTable,
  normalizeLanguage,
  textDirection,
  translate,
  type LanguageCode,
  type TextDirection,
  type TranslateValues,
} from "./languages";

export interface I18nContextValue {
  language: LanguageCode;
  setLanguage: (code: LanguageCode) => void;
  t: (key: string, values?: TranslateValues) => string;
  dir: TextDirection;
}

// What a part of the page outside the provider gets.
const fallback: I18nContextValue = {
  language: "en",
  setLanguage: () => undefined,
  t: (key) => key,
  dir: "ltr",
};

const I18nContext = createContext<I18nContextValue>(fallback);

export function useI18n(): I18nContextValue {
  return useContext(I18nContext);
}

/**
 * The stored language, with its table already fetched, so that the first render is in that language.
 * The page waits for this before it renders; any failure means English.
 */
export async function startupLanguage(): Promise<LanguageCode> {
  if (!commands.isDesktopShell()) return "en";
  try {
    const config = await commands.getConfig();
    const code = normalizeLanguage(config?.language);
    await loadMessageTable(code);
    return code;
  } catch {
    return "en";
  }
}

export function I18nProvider({ initialLanguage = "en", children }: { initialLanguage?: LanguageCode; children?: ReactNode }) {
  const [language, setCurrent] = useState<LanguageCode>(initialLanguage);
  // Tables arrive asynchronously: only the latest choice takes effect, whatever order they arrive in.
  const latest = useRef(0);
  const switchTo = useCallback((code: LanguageCode) => {
    const request = ++latest.current;
    loadMessageTable(code).then(
      () => {
        if (request === latest.current) setCurrent(code);
      },
      () => undefined,
    );
  }, []);

  useNativeEvent("config-updated", (config) => switchTo(normalizeLanguage(config?.language)));

  // Before paint, so a right-to-left language never shows a left-to-right frame.
  useLayoutEffect(() => {
    const root = document.documentElement;
    root.setAttribute("lang", language);
    root.setAttribute("dir", textDirection(language));
  }, [language]);

  const setLanguage = useCallback(
    (code: LanguageCode) => {
      switchTo(code);
      if (!commands.isDesktopShell()) return;
      // The store hears the resulting "config-updated"; a failure keeps the choice for this run only.
      commands
        .getConfig()
        .then((config) => commands.updateConfig({ ...config, language: code }))
        .catch(() => undefined);
    },
    [switchTo],
  );

  const value = useMemo<I18nContextValue>(
    () => ({
      language,
      setLanguage,
      t: (key, values) => translate(language, key, values),
      dir: textDirection(language),
    }),
    [language, setLanguage],
  );

  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}
