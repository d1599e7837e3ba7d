import { STORAGE_KEYS, readStored, writeStored, type KeyValueStorage } from "../storage";
import type { AppConfig, NavId, ViewMode, WorkspaceStyle } from "../types";
import type { StoreContext } from "./context";

/** The main window's display preferences and the view shown. */
export interface ViewState {
  view: NavId;
  viewMode: ViewMode;
  workspaceStyle: WorkspaceStyle;
  showSerialsAndIps: boolean;
}

export function initialViewState(storage: KeyValueStorage | null): ViewState {
  return {
    view: "devices",
    viewMode: readStored(storage, STORAGE_KEYS.viewMode) === "compact" ? "compact" : "full",
    workspaceStyle: readStored(storage, STORAGE_KEYS.workspaceStyle) === "simple" ? "simple" : "advance",
    showSerialsAndIps: readStored(storage, STORAGE_KEYS.showSerialsAndIps) === "true",
  };
}

/** The display preferences a configuration carries; what it leaves out stays as it is. */
export function viewPrefsFrom(config: AppConfig | null | undefined): Partial<ViewState> {
  const patch: Partial<ViewState> = {};
  const ui = config?.ui;
  if (ui && typeof ui.workspaceStyle === "string" && ui.workspaceStyle !== "")
    patch.workspaceStyle = ui.workspaceStyle === "simple" ? "simple" : "advance";
  if (ui && typeof ui.showSerialsAndIps === "boolean") patch.showSerialsAndIps = ui.showSerialsAndIps;
  return patch;
}

export function createViewSlice(ctx: StoreContext) {
  const { storage } = ctx.deps;

  /** The preference shows at once; it is then stored with the configuration, silently. */
  async function storeUiChoice(field: Partial<ViewState>, ui: Partial<AppConfig["ui"]>): Promise<void> {
    const config = { ...ctx.getState().config, ui: { ...ctx.getState().config.ui, ...ui } };
    ctx.setState({ ...field, config });
    if (!ctx.shell()) return;
    try {
      ctx.setState({ config: await ctx.commands.updateConfig(config) });
    } catch {
      // The choice stays local; the next configuration change carries it.
    }
  }

  return {
    setView(view: NavId): void {
      ctx.setState({ view });
    },
    setViewMode(mode: ViewMode): Promise<void> {
      writeStored(storage, STORAGE_KEYS.viewMode, mode);
      ctx.setState({ viewMode: mode });
      return ctx.deps.applyViewMode(mode, { captureFullSize: true });
    },
    setWorkspaceStyle(style: WorkspaceStyle): Promise<void> {
      writeStored(storage, STORAGE_KEYS.workspaceStyle, style);
      return storeUiChoice({ workspaceStyle: style }, { workspaceStyle: style });
    },
    setShowSerialsAndIps(show: boolean): Promise<void> {
      writeStored(storage, STORAGE_KEYS.showSerialsAndIps, show ? "true" : "false");
      return storeUiChoice({ showSerialsAndIps: show }, { showSerialsAndIps: show });
    },
  };
}
