import { useSyncExternalStore } from "react";

/** A piece of client state that components read by field and re-render on. */
export interface StateContainer<S> {
  getState(): S;
  setState(patch: Partial<S> | ((s: S) => Partial<S>)): void;
  subscribe(fn: () => void): () => void;
}

export function createState<S>(initial: S): StateContainer<S> {
  let state = initial;
  const subscribers = new Set<() => void>();
  return {
    getState: () => state,
    setState(patch) {
      const next = typeof patch === "function" ? patch(state) : patch;
      state = { ...state, ...next };
      for (const fn of subscribers) fn();
    },
    subscribe(fn) {
      subscribers.add(fn);
      return () => void subscribers.delete(fn);
    },
  };
}

/** Reads one field (or a value derived from the state) and re-renders when it changes. */
export function useStateField<S, T>(container: StateContainer<S>, selector: (state: S) => T): T {
  const read = () => selector(container.getState());
  return useSyncExternalStore(container.subscribe, read, read);
}
