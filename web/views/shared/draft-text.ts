import { useState } from "react";

/**
 * A text box whose stored value is a cleaned form of what was typed (trimmed, or split into lines).
 * The box keeps the typed text while its cleaning is the stored value, so a blank or a line feed typed at the end
 * survives until the next character; a stored value changed from elsewhere replaces the typed text.
 */
export function draftShown<T>(draft: string | null, stored: T, clean: (text: string) => T, show: (value: T) => string): string {
  if (draft !== null && sameValue(clean(draft), stored)) return draft;
  return show(stored);
}

function sameValue(a: unknown, b: unknown): boolean {
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((x, i) => x === b[i]);
  return a === b;
}

export function useDraftText<T>(stored: T, clean: (text: string) => T, show: (value: T) => string) {
  const [draft, setDraft] = useState<string | null>(null);
  return {
    text: draftShown(draft, stored, clean, show),
    /** Keeps the typed text and gives the value to store. */
    typed(text: string): T {
      setDraft(text);
      return clean(text);
    },
  };
}
