import type { KeymapProfile } from "../types";
import type { StoreContext } from "./context";

export function createKeymapSlice(ctx: StoreContext) {
  const { commands } = ctx;
  return {
    saveKeymap(profile: KeymapProfile): Promise<boolean> {
      return ctx.adoptConfig(commands.saveKeymap(profile), {
        failure: "Keymap is invalid",
        success: `Keymap "${profile.name}" saved`,
      });
    },
    async deleteKeymap(id: string): Promise<void> {
      await ctx.adoptConfig(commands.deleteKeymap(id), { failure: "Could not delete keymap", success: "Keymap deleted" });
    },
    async setActiveKeymap(id: string | null): Promise<void> {
      await ctx.adoptConfig(commands.setActiveKeymap(id), { failure: "Could not activate keymap" });
    },
    async importKeymap(path: string): Promise<void> {
      await ctx.adoptConfig(commands.importKeymap(path), { failure: "Could not import keymap", success: "Keymap imported" });
    },
  };
}
