import type { CommandLayer } from "../commands";
import { errorText } from "../helpers";
import type { KeyValueStorage } from "../storage";
import type { AppConfig, ViewMode } from "../types";
import type { ConfigState } from "./config";
import type { ConsoleState } from "./console";
import type { DeviceState } from "./devices";
import type { EngineState } from "./engine";
import type { SessionState } from "./sessions";
import type { StateContainer } from "./state";
import type { ViewState } from "./view";

/** Start-up's outcome: the main window shows its loading screen until `ready`. */
export interface StartupState {
  ready: boolean;
  /** The first error of start-up; cleared by the next device list. */
  backendError: string | null;
}

/** The main window's whole client state: the fields of every slice. */
export type AppState = StartupState &
  ConfigState &
  EngineState &
  DeviceState &
  SessionState &
  ConsoleState &
  ViewState;

export interface Notifier {
  success(message: string): void;
  error(message: string): void;
  warning(message: string): void;
}

export interface StoreDeps {
  commands: CommandLayer;
  notify: Notifier;
  storage: KeyValueStorage | null;
  applyViewMode: (mode: ViewMode, options?: { captureFullSize?: boolean }) => Promise<void>;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
  setTimeout?: (fn: () => void, ms: number) => unknown;
  /** Milliseconds on a steady clock (default `Date.now`). */
  now?: () => number;
  /** Whether the page is out of sight, and a call when that changes (default: the document's). */
  visibility?: PageVisibility;
}

export interface PageVisibility {
  hidden(): boolean;
  onChange(fn: () => void): void;
}

export interface Box<T> {
  value: T;
}

/** What every slice is built from: the shared state, the command layer and the way to tell the user. */
export interface StoreContext extends StateContainer<AppState> {
  deps: StoreDeps;
  commands: CommandLayer;
  notify: Notifier;
  shell(): boolean;
  /** Awaits a command; on failure shows the toast and yields no value (a null reply is still a value). */
  withErrorToast<T>(pending: Promise<T>, text?: string): Promise<Box<T> | undefined>;
  /**
   * The one sequence for a command that answers with the stored configuration: adopt the reply,
   * tell the user, and yield whether it worked. `failure` is the error toast (else the native error).
   */
  adoptConfig(pending: Promise<AppConfig>, texts: { failure?: string; success?: string }): Promise<boolean>;
}

export function createStoreContext(container: StateContainer<AppState>, deps: StoreDeps): StoreContext {
  const { commands, notify } = deps;
  async function withErrorToast<T>(pending: Promise<T>, text?: string): Promise<Box<T> | undefined> {
    try {
      return { value: await pending };
    } catch (reason) {
      notify.error(text ?? errorText(reason));
      return undefined;
    }
  }
  return {
    ...container,
    deps,
    commands,
    notify,
    shell: () => commands.isDesktopShell(),
    withErrorToast,
    async adoptConfig(pending, { failure, success }) {
      const result = await withErrorToast(pending, failure);
      if (!result) return false;
      container.setState({ config: result.value });
      if (success) notify.success(success);
      return true;
    },
  };
}
