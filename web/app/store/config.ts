import { defaultConfig } from "../defaults";
import { errorText } from "../helpers";
import type { AccentColor, AppConfig, AppMode, SessionBehavior, Theme } from "../types";
import type { StoreContext } from "./context";

export interface ConfigState {
  config: AppConfig;
}

export const initialConfigState = (): ConfigState => ({ config: defaultConfig() });

export function createConfigSlice(ctx: StoreContext) {
  const { commands, notify } = ctx;
  let behaviorQueue: Promise<void> = Promise.resolve();

  /** Shows the change at once; a failed command puts the configuration back as it was. */
  async function changeOptimistically(next: AppConfig, send: (config: AppConfig) => Promise<AppConfig>): Promise<void> {
    const before = ctx.getState().config;
    ctx.setState({ config: next });
    if (!ctx.shell()) return;
    try {
      ctx.setState({ config: await send(next) });
    } catch (reason) {
      notify.error(errorText(reason));
      ctx.setState({ config: before });
    }
  }

  return {
    async refreshConfig(): Promise<void> {
      if (!ctx.shell()) return;
      const result = await ctx.withErrorToast(commands.getConfig());
      if (result) ctx.setState({ config: result.value });
    },
    saveConfig(config: AppConfig): Promise<boolean> {
      return ctx.adoptConfig(commands.updateConfig(config), {
        failure: "Could not save settings",
        success: "Settings saved",
      });
    },
    setTheme(theme: Theme): Promise<void> {
      return changeOptimistically({ ...ctx.getState().config, theme }, (c) => commands.updateConfig(c));
    },
    setAccent(accent: AccentColor): Promise<void> {
      return changeOptimistically({ ...ctx.getState().config, accent }, (c) => commands.updateConfig(c));
    },
    setMode(mode: AppMode): Promise<void> {
      return changeOptimistically({ ...ctx.getState().config, mode }, () => commands.setMode(mode));
    },

    /** Saves run one after the other, each with everything changed so far. */
    updateSessionBehavior(changes: Partial<SessionBehavior>): Promise<void> {
      ctx.setState((s) => ({
        config: { ...s.config, sessionBehavior: { ...s.config.sessionBehavior, ...changes } },
      }));
      if (!ctx.shell()) return Promise.resolve();
      behaviorQueue = behaviorQueue
        .catch(() => undefined)
        .then(async () => {
          await ctx.adoptConfig(commands.setSessionBehavior(ctx.getState().config.sessionBehavior), {
            failure: "Could not save session behavior",
          });
        });
      return behaviorQueue;
    },
    /** Settles when the session-behaviour saves asked for so far are done, whatever their outcome. */
    behaviorSaved(): Promise<void> {
      return behaviorQueue.catch(() => undefined);
    },
  };
}
