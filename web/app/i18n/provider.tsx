import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { commands } from "../commands";
import { useNativeEvent } from "../use-native-event";
import {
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

export function I18nProvider({ children }: { children?: ReactNode }) {
  const [language, setCurrent] = useState<LanguageCode>("en");

  useEffect(() => {
    if (!commands.isDesktopShell()) return;
    let gone = false;
    commands.getConfig().then(
      (config) => {
        if (!gone && typeof config?.language === "string" && config.language !== "")
          setCurrent(normalizeLanguage(config.language));
      },
      () => undefined,
    );
    return () => {
      gone = true;
    };
  }, []);

  useNativeEvent("config-updated", (config) => setCurrent(normalizeLanguage(config?.language)));

  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute("lang", language);
    root.setAttribute("dir", textDirection(language));
  }, [language]);

  const setLanguage = useCallback((code: LanguageCode) => {
    setCurrent(code);
    if (!commands.isDesktopShell()) return;
    // The store hears the resulting "config-updated"; a failure keeps the choice for this run only.
    commands
      .getConfig()
      .then((config) => commands.updateConfig({ ...config, language: code }))
      .catch(() => undefined);
  }, []);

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
