import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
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

/** How long the first render waits for the stored language before it starts in English. */
export const LANGUAGE_WAIT_MS = 2000;

/** The stored language, once its table has arrived; English without the shell or on any failure. */
async function storedLanguage(): Promise<LanguageCode> {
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

/**
 * The language of the first render. The page waits for the stored one, so that it never draws an English frame
 * first; but a reply that does not come within the limit must not leave the window empty: it then starts in
 * English and `late` switches when the answer arrives.
 */
export async function startupLanguage(
  waitMs = LANGUAGE_WAIT_MS,
): Promise<{ language: LanguageCode; late?: Promise<LanguageCode> }> {
  const stored = storedLanguage();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), waitMs)));
  const language = await Promise.race([stored, limit]);
  clearTimeout(timer);
  return language === null ? { language: "en", late: stored } : { language };
}

export function I18nProvider({
  initialLanguage = "en",
  lateLanguage,
  children,
}: {
  initialLanguage?: LanguageCode;
  /** The stored language when it came too late for the first render (`startupLanguage`). */
  lateLanguage?: Promise<LanguageCode>;
  children?: ReactNode;
}) {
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

  useEffect(() => {
    let gone = false;
    lateLanguage?.then((code) => {
      // A language chosen or announced meanwhile is newer than this answer.
      if (!gone && latest.current === 0) switchTo(code);
    });
    return () => {
      gone = true;
    };
  }, [lateLanguage, switchTo]);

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
