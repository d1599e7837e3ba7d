import type { AppConfig, Preset, SavedCapture, ScreenRecording, SessionInfo, StartBatchResult } from "../types";
import type { StoreContext } from "./context";

export interface SessionState {
  sessions: SessionInfo[];
  /** Running on-device screen recordings by serial. */
  recordings: Record<string, ScreenRecording>;
}

export const initialSessionState = (): SessionState => ({ sessions: [], recordings: {} });

/** The preset a launch uses: the given one, else the active one, else the first. */
function choosePreset(config: AppConfig, presetId?: string | null): Preset | undefined {
  const id = presetId ?? config.activePresetId;
  return config.presets.find((p) => p.id === id) ?? config.presets[0];
}

export function createSessionSlice(ctx: StoreContext, config: { behaviorSaved(): Promise<void> }) {
  const { commands, notify } = ctx;
  const later = ctx.deps.setTimeout ?? ((fn, ms) => globalThis.setTimeout(fn, ms));

  const slice = {
    async refreshSessions(): Promise<void> {
      if (!ctx.shell()) return;
      const result = await ctx.withErrorToast(commands.listSessions());
      if (result) ctx.setState({ sessions: result.value });
    },

    /** A launch waits for pending session-behaviour saves, so it uses the behaviour just chosen. */
    async startSession(serial: string, presetId?: string | null): Promise<SessionInfo | undefined> {
      const preset = choosePreset(ctx.getState().config, presetId);
      if (!preset) {
        notify.error("Create a preset before mirroring");
        return undefined;
      }
      await config.behaviorSaved();
      const result = await ctx.withErrorToast(
        commands.startSession({ serial, preset, allowDuplicate: false }),
        "Could not start scrcpy",
      );
      if (!result) return undefined;
      notify.success(`Mirroring ${serial}`);
      await slice.refreshSessions();
      return result.value;
    },

    async startBatch(serials: string[], presetId?: string | null): Promise<StartBatchResult | undefined> {
      if (serials.length === 0) {
        notify.error("Select at least one device");
        return undefined;
      }
      const preset = choosePreset(ctx.getState().config, presetId);
      if (!preset) {
        notify.error("Create a preset first");
        return undefined;
      }
      await config.behaviorSaved();
      const result = await ctx.withErrorToast(commands.startBatch({ serials, preset }), "Could not start batch");
      if (!result) return undefined;
      await slice.refreshSessions();
      const { started, failed } = result.value;
      if (started.length > 0) notify.success(`Started ${started.length} mirror session(s)`);
      for (const f of failed) notify.error(`${f.serial}: ${f.message}`);
      return result.value;
    },

    async stopSession(id: string): Promise<void> {
      const result = await ctx.withErrorToast(commands.stopSession(id), "Could not stop session");
      if (!result) return;
      notify.success("Stopping session");
      later(() => void slice.refreshSessions(), 700);
    },

    async stopAllSessions(): Promise<void> {
      const result = await ctx.withErrorToast(commands.stopAllSessions(), "Could not stop sessions");
      if (!result) return;
      notify.success(result.value === 0 ? "No active sessions" : `Stopped ${result.value} session(s)`);
      await slice.refreshSessions();
    },

    async stopSerials(serials: string[]): Promise<void> {
      const result = await ctx.withErrorToast(
        commands.stopSessionsForSerials(serials),
        "Could not stop sessions for the selected devices",
      );
      if (!result) return;
      notify.success(`Stopped ${result.value} session(s)`);
      await slice.refreshSessions();
    },

    async startAdbRecording(serial: string): Promise<void> {
      const result = await ctx.withErrorToast(
        commands.startScreenRecording(serial, null, null),
        "Could not start the ADB screen recording",
      );
      const recording = result?.value;
      if (!recording) return;
      ctx.setState((s) => ({ recordings: { ...s.recordings, [serial]: recording } }));
      notify.success("ADB recording started");
    },

    async stopAdbRecording(serial: string): Promise<SavedCapture | undefined> {
      const result = await ctx.withErrorToast(
        commands.stopScreenRecording(serial),
        "Could not finish the ADB recording",
      );
      slice.setRecording(serial, null);
      if (!result) return undefined;
      notify.success(`Recording saved to ${result.value.path}`);
      return result.value;
    },

    setRecording(serial: string, recording: ScreenRecording | null): void {
      ctx.setState((s) => {
        const recordings = { ...s.recordings };
        if (recording) recordings[serial] = recording;
        else delete recordings[serial];
        return { recordings };
      });
    },

    async setGroup(serials: string[], master: string | null, syncInput: boolean): Promise<void> {
      await ctx.adoptConfig(commands.setGroup(serials, master, syncInput), {
        failure: "Could not save group",
        success: "Group updated",
      });
    },
  };
  return slice;
}
