import type { Preset } from "../types";
import type { StoreContext } from "./context";

export function createPresetSlice(ctx: StoreContext) {
  const { commands } = ctx;
  return {
    savePreset(preset: Preset): Promise<boolean> {
      return ctx.adoptConfig(commands.savePreset(preset), {
        failure: "Could not save preset",
        success: `Preset "${preset.name}" saved`,
      });
    },
    async deletePreset(id: string): Promise<void> {
      await ctx.adoptConfig(commands.deletePreset(id), { failure: "Could not delete preset", success: "Preset deleted" });
    },
    async duplicatePreset(id: string): Promise<Preset | undefined> {
      const result = await ctx.withErrorToast(commands.duplicatePreset(id), "Could not duplicate preset");
      if (!result) return undefined;
      try {
        ctx.setState({ config: await commands.getConfig() });
      } catch {
        // The copy exists natively; the next configuration event brings it.
      }
      ctx.notify.success("Preset duplicated");
      return result.value;
    },
    async setActivePreset(id: string | null): Promise<void> {
      await ctx.adoptConfig(commands.setActivePreset(id), { failure: "Could not activate preset" });
    },
  };
}
