import { useEffect, useRef } from "react";
import { commands, type NativeEventName, type NativeEvents } from "./commands";

/**
 * Listens to a native event while the component is shown. A component that goes away
 * before the registration completes drops the listener as soon as it arrives.
 */
export function useNativeEvent<E extends NativeEventName>(
  event: E,
  handler: (payload: NativeEvents[E]) => void,
  enabled = true,
): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    if (!enabled || !commands.isDesktopShell()) return;
    let gone = false;
    let unlisten: (() => void) | undefined;
    commands
      .listen(event, (payload) => latest.current(payload))
      .then((off) => {
        if (gone) off();
        else unlisten = off;
      })
      .catch(() => {
        // Not hearing the event is the only consequence.
      });
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [event, enabled]);
}
