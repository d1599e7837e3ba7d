// What the preview window does, apart from how it looks: one device's cached screenshot, the footer status and
// the one action in progress. The commands come in as arguments, so tests can drive it without a shell.

import { errorText, fileBaseName } from "../../app/helpers";

export type PreviewBusy = "load" | "save" | "copy" | null;

export interface PreviewStatus {
  text: string;
  error: boolean;
}

export interface PreviewState {
  image: string | null; // Base64 of the cached PNG
  busy: PreviewBusy;
  status: PreviewStatus;
}

export const initialPreviewState: PreviewState = { image: null, busy: null, status: { text: "", error: false } };

export interface PreviewCommands {
  screenshotPreviewImage(serial: string): Promise<string>;
  captureScreenshotForPreview(serial: string): Promise<unknown>;
  screenshotPreviewSave(serial: string): Promise<string | null>;
  screenshotPreviewCopy(serial: string): Promise<unknown>;
}

type Update = (change: (state: PreviewState) => PreviewState) => void;

const failed = (error: unknown): PreviewStatus => ({ text: errorText(error), error: true });
const note = (text: string): PreviewStatus => ({ text, error: false });

/** The actions of one window. Each but `load` does nothing while another action is busy. */
export function previewActions(serial: string, commands: PreviewCommands, update: Update, busy: () => PreviewBusy) {
  // A failure keeps the picture shown so far.
  async function load(): Promise<void> {
    update((s) => ({ ...s, busy: "load" }));
    try {
      const image = await commands.screenshotPreviewImage(serial);
      update((s) => ({ ...s, image, status: note("") }));
    } catch (error) {
      update((s) => ({ ...s, status: failed(error) }));
    } finally {
      update((s) => ({ ...s, busy: null }));
    }
  }

  async function exclusive(kind: Exclude<PreviewBusy, null>, work: () => Promise<PreviewStatus | void>) {
    if (busy() !== null) return;
    update((s) => ({ ...s, busy: kind }));
    try {
      const status = await work();
      if (status) update((s) => ({ ...s, status }));
    } catch (error) {
      update((s) => ({ ...s, status: failed(error) }));
    } finally {
      update((s) => ({ ...s, busy: null }));
    }
  }

  return {
    load,
    recapture: () =>
      exclusive("load", async () => {
        await commands.captureScreenshotForPreview(serial);
        await load();
      }),
    save: () =>
      exclusive("save", async () => {
        const path = await commands.screenshotPreviewSave(serial);
        return note(path ? `Saved ${fileBaseName(path)}` : "Save cancelled");
      }),
    copy: () =>
      exclusive("copy", async () => {
        await commands.screenshotPreviewCopy(serial);
        return note("Image copied to clipboard");
      }),
  };
}
