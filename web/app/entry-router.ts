export type WindowKind =
  | { kind: "main" }
  | { kind: "toolbar"; sessionId: string }
  | { kind: "relay"; deviceId: string }
  | { kind: "screenshot"; serial: string };

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    // A malformed escape keeps the raw text rather than losing the window.
    return text;
  }
}

/** Which window this page is, from the address fragment. */
export function windowKindFor(hash: string): WindowKind {
  const fragment = hash.startsWith("#") ? hash.slice(1) : hash;
  const take = (prefix: string) =>
    fragment.startsWith(prefix) && fragment.length > prefix.length ? decode(fragment.slice(prefix.length)) : null;
  const toolbar = take("toolbar=");
  if (toolbar !== null) return { kind: "toolbar", sessionId: toolbar };
  const relay = take("relay=");
  if (relay !== null) return { kind: "relay", deviceId: relay };
  const screenshot = take("screenshot=");
  if (screenshot !== null) return { kind: "screenshot", serial: screenshot };
  return { kind: "main" };
}
