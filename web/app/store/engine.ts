import type { EngineInfo } from "../types";
import type { StoreContext } from "./context";

export interface EngineState {
  engine: EngineInfo | null;
  engineLoading: boolean;
}

export const initialEngineState = (): EngineState => ({ engine: null, engineLoading: false });

export function createEngineSlice(ctx: StoreContext) {
  return {
    async refreshEngine(): Promise<void> {
      if (!ctx.shell()) return;
      ctx.setState({ engineLoading: true });
      try {
        const result = await ctx.withErrorToast(ctx.commands.detectEngine(), "Could not detect adb / scrcpy");
        if (!result) return;
        ctx.setState({ engine: result.value });
        if (result.value.warnings?.length) ctx.notify.warning("Engine detected with warnings. Check Settings.");
        else ctx.notify.success("Engine detected");
      } finally {
        ctx.setState({ engineLoading: false });
      }
    },
  };
}
