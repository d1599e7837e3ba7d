import { describe, expect, it } from "vitest";
import {
  initialPreviewState,
  previewActions,
  type PreviewCommands,
  type PreviewState,
} from "../../windows/screenshot-preview/preview-actions";

function harness(overrides: Partial<PreviewCommands> = {}) {
  let state: PreviewState = initialPreviewState;
  const calls: string[] = [];
  const commands: PreviewCommands = {
    screenshotPreviewImage: async (s) => (calls.push(`image ${s}`), "iVBORw0K"),
    captureScreenshotForPreview: async (s) => (calls.push(`capture ${s}`), null),
    screenshotPreviewSave: async () => "/home/me/Pictures/Velmaro/shot.jpg",
    screenshotPreviewCopy: async () => null,
    ...overrides,
  };
  const actions = previewActions("192.168.1.5:5555", commands, (change) => (state = change(state)), () => state.busy);
  return { actions, calls, get state() { return state; } };
}

describe("screenshot preview window", () => {
  it("loads the cached picture and clears the footer", async () => {
    const h = harness();
    await h.actions.load();
    expect(h.state).toEqual({ image: "iVBORw0K", busy: null, status: { text: "", error: false } });
  });

  it("shows a rejection in red and keeps the picture shown so far", async () => {
    let fail = false;
    const h = harness({
      screenshotPreviewImage: async (s) => {
        if (fail) throw `No captured screenshot available for ${s}`;
        return "first";
      },
    });
    await h.actions.load();
    fail = true;
    await h.actions.load();
    expect(h.state.image).toBe("first");
    expect(h.state.status).toEqual({ text: "No captured screenshot available for 192.168.1.5:5555", error: true });
  });

  it.each([
    ["/home/me/Pictures/Velmaro/shot.jpg", "Saved shot.jpg"],
    [null, "Save cancelled"],
  ])("a save answered with %s says %s", async (answer, text) => {
    const h = harness({ screenshotPreviewSave: async () => answer });
    await h.actions.save();
    expect(h.state.status).toEqual({ text, error: false });
  });

  it("re-captures, then loads; copy reports the clipboard", async () => {
    const h = harness();
    await h.actions.recapture();
    expect(h.calls).toEqual(["capture 192.168.1.5:5555", "image 192.168.1.5:5555"]);
    await h.actions.copy();
    expect(h.state.status.text).toBe("Image copied to clipboard");
  });

  it("runs one action at a time", async () => {
    let release: () => void = () => {};
    const h = harness({ screenshotPreviewSave: () => new Promise((r) => (release = () => r(null))) });
    const saving = h.actions.save();
    expect(h.state.busy).toBe("save");
    await h.actions.copy();
    await h.actions.recapture();
    expect(h.calls).toEqual([]);
    release();
    await saving;
    expect(h.state.busy).toBeNull();
  });
});
