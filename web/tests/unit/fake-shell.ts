import type { VelmaroShell } from "../../app/commands";

export type Handler = (args: Record<string, unknown>) => unknown;

/** A stand-in for the desktop shell object: records every call and answers from a handler table. */
export function fakeShell(handlers: Record<string, Handler> = {}) {
  const calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const listeners = new Map<string, Array<(payload: unknown) => void>>();
  const shell: VelmaroShell = {
    invoke(cmd, args = {}) {
      calls.push({ cmd, args: args as Record<string, unknown> });
      const handler = handlers[cmd];
      if (!handler) return Promise.reject(`no handler for ${cmd}`);
      try {
        return Promise.resolve(handler(args as Record<string, unknown>));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen(event, handler) {
      const list = listeners.get(event) ?? [];
      list.push(handler);
      listeners.set(event, list);
      return Promise.resolve(() => {
        listeners.set(
          event,
          (listeners.get(event) ?? []).filter((h) => h !== handler),
        );
      });
    },
    openFileDialog: () => Promise.resolve(null),
    saveFileDialog: () => Promise.resolve(null),
    appVersion: () => Promise.resolve("0.6.0"),
    currentWindow: {
      scaleFactor: () => Promise.resolve(1),
      innerSize: () => Promise.resolve({ width: 1360, height: 860 }),
      setSize: () => Promise.resolve(),
      setMinSize: () => Promise.resolve(),
      isFullscreen: () => Promise.resolve(false),
      setFullscreen: () => Promise.resolve(),
      close: () => Promise.resolve(),
    },
    onDragDrop: () => Promise.resolve(() => undefined),
  };
  return {
    shell,
    calls,
    handlers,
    /** Delivers an event to every handler registered for it. */
    emit(event: string, payload: unknown) {
      for (const h of listeners.get(event) ?? []) h(payload);
    },
    listenerCount(event?: string) {
      if (event) return (listeners.get(event) ?? []).length;
      return [...listeners.values()].reduce((n, l) => n + l.length, 0);
    },
    commandsSent(cmd: string) {
      return calls.filter((c) => c.cmd === cmd);
    },
  };
}

/** Lets every pending promise callback run. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
