// The window kinds of the program. The native shell keeps the matching table (label prefix, page fragment,
// window options) and opens each window at "index.html#<fragment>=<id>"; change both together.
// Each kind's page root is web/windows/<kind>/index.tsx, loaded on demand (app/main.tsx).

import type { ComponentType } from "react";

export const windowKinds = [
  // The one window created at start; its page has no fragment.
  { kind: "main", labelPrefix: "main", fragment: null },
  // One per mirroring session with a side toolbar; id = the session id.
  { kind: "toolbar", labelPrefix: "toolbar-", fragment: "toolbar" },
  // One per popped-out relay stream; id = the relay device id.
  { kind: "relay-device", labelPrefix: "relay-device-", fragment: "relay" },
  // One per screenshot preview; id = the device serial.
  { kind: "screenshot-preview", labelPrefix: "screenshot-preview-", fragment: "screenshot" },
] as const;

export type WindowKindName = (typeof windowKinds)[number]["kind"];

/** Which window a page is: its kind and the id its fragment carries ("" for main). */
export interface WindowTarget {
  kind: WindowKindName;
  id: string;
}

/** A window's page root (the default export of web/windows/<kind>/index.tsx); `id` as in `WindowTarget`. */
export type WindowRoot = ComponentType<{ id: string }>;

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    // A malformed escape keeps the raw text rather than losing the window.
    return text;
  }
}

/** Which window this page is, from the address fragment; anything unrecognised is the main window. */
export function windowKindFor(hash: string): WindowTarget {
  const fragment = hash.startsWith("#") ? hash.slice(1) : hash;
  for (const row of windowKinds) {
    if (row.fragment === null) continue;
    const prefix = `${row.fragment}=`;
    if (fragment.startsWith(prefix) && fragment.length > prefix.length)
      return { kind: row.kind, id: decode(fragment.slice(prefix.length)) };
  }
  return { kind: "main", id: "" };
}

