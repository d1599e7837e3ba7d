import { describe, expect, it } from "vitest";
import { newPreset } from "../../app/defaults";
import type { Preset } from "../../app/types";
import { draftShown } from "../../views/shared/draft-text";
import {
  createPreviewScheduler,
  inputSummary,
  numberFromText,
  parseExtraArgs,
  pickerColor,
  resolveSelection,
  rowSubtitle,
  selectionAfterDelete,
  trimmedText,
  videoContainerWithoutVideo,
  videoSummary,
  withGroupField,
} from "../../views/presets/logic";

const p = (id: string, extra: Parameters<typeof newPreset>[0] = {}) => newPreset({ id, name: id, ...extra });

describe("preset number boxes", () => {
  // [box, typed text, fallback, stored]
  it.each([
    ["Bitrate cleared", "", 8, 8],
    ["Bitrate unreadable", "abc", 8, 8],
    ["Zoom cleared", "  ", 1, 1],
    ["Zoom typed", "2.5", 1, 2.5],
    ["Max FPS cleared", "", undefined, null],
    ["Max FPS above the input's max", "300", undefined, 300],
    ["DPI below the input's min", "10", undefined, 10],
    ["Camera FPS infinite", "Infinity", undefined, null],
    ["Width with blanks", " 1920 ", undefined, 1920],
  ] as const)("%s: %j gives %j", (_box, text, fallback, stored) => {
    expect(numberFromText(text, fallback)).toBe(stored);
  });
});

describe("preset text boxes", () => {
  it("cleans extra arguments line by line", () => {
    expect(parseExtraArgs("  --no-bluetooth \n\n   \n--print-fps\n")).toEqual(["--no-bluetooth", "--print-fps"]);
    expect(parseExtraArgs("")).toEqual([]);
  });

  it.each([
    ["  /tmp/rec  ", "/tmp/rec"],
    ["   ", null],
    ["My Videos", "My Videos"],
  ])("trims %j to %j", (text, stored) => {
    expect(trimmedText(text)).toBe(stored);
  });

  // A blank or a line feed typed at the end must survive until the next character, or nobody could type a
  // second word or a second argument; a value changed elsewhere replaces what was typed.
  it.each([
    ["a blank typed at the end", "My ", "My", "My "],
    ["a line feed after an argument", "--a\n", ["--a"], "--a\n"],
    ["a stored value changed elsewhere", "My ", "Other", "Other"],
    ["nothing typed yet", null, "x", "x"],
  ] as const)("shows %s", (_case, draft, stored, shown) => {
    const clean = Array.isArray(stored) ? parseExtraArgs : trimmedText;
    const show = (v: unknown) => (Array.isArray(v) ? v.join("\n") : String(v ?? ""));
    expect(draftShown(draft, stored as never, clean as never, show)).toBe(shown);
  });

  it.each([
    ["#abcdef", "#abcdef"],
    ["#ABC", "#101418"],
    ["#abcdeg", "#101418"],
    ["abcdef", "#101418"],
    ["#abcdef ", "#101418"],
  ])("colour picker of %j shows %j", (value, shown) => {
    expect(pickerColor(value)).toBe(shown);
  });
});

describe("preset edits", () => {
  it("copies the changed group and shares the others", () => {
    const before = p("a");
    const after = withGroupField(before, "video", "bitrateMbps", 20);
    expect(after.video.bitrateMbps).toBe(20);
    expect(before.video.bitrateMbps).toBe(8);
    expect(after.video).not.toBe(before.video);
    expect(after.audio).toBe(before.audio);
  });

  it.each([
    ["mp4", true, true, true],
    ["mkv", true, true, true],
    ["opus", true, true, false],
    ["mp4", false, true, false],
    ["mp4", true, false, false],
  ] as const)("container %s, recording %s, no video %s: note %s", (format, enabled, noVideo, note) => {
    const preset = newPreset({ recording: { enabled, format }, video: { noVideo } });
    expect(videoContainerWithoutVideo(preset)).toBe(note);
  });

  it("summarises video, input and the list row", () => {
    expect(videoSummary(newPreset({ video: { maxFps: null } }))).toBe("1080p · native fps · 8 Mbps");
    expect(videoSummary(newPreset({ video: { noVideo: true } }))).toBe("Disabled (audio only)");
    expect(inputSummary(newPreset())).toBe("Sdk Keyboard · Sdk Mouse");
    expect(inputSummary(newPreset({ input: { otg: true, keyboard: "aoa" } }))).toBe("OTG HID · Keyboard Aoa · Mouse Sdk");
    expect(rowSubtitle(newPreset({ mode: "camera", recording: { enabled: true } }))).toBe("Camera · 1080p · Rec");
  });
});

describe("preset selection", () => {
  const list: Preset[] = [p("a"), p("b"), p("c")];
  it.each([
    ["none selected", null, "b", "a"],
    ["a stored one", "c", "b", "c"],
    ["a deleted one, active stored", "gone", "b", "b"],
    ["a deleted one, active gone too", "gone", "zz", "a"],
  ] as const)("%s", (_case, selected, active, expected) => {
    expect(resolveSelection(selected, list, active)).toBe(expected);
  });

  it("has nothing to select in an empty list", () => {
    expect(resolveSelection(null, [], null)).toBeNull();
    expect(resolveSelection("a", [], "a")).toBeNull();
  });

  it("after a delete selects the first other preset of the list as it was", () => {
    expect(selectionAfterDelete(list, "a")).toBe("b");
    expect(selectionAfterDelete(list, "b")).toBe("a");
    expect(selectionAfterDelete([list[0]], "a")).toBeNull();
  });
});

describe("live command preview", () => {
  function manualTimers() {
    const pending = new Map<number, () => void>();
    let next = 0;
    return {
      timers: {
        setTimeout: (fn: () => void) => {
          pending.set(++next, fn);
          return next;
        },
        clearTimeout: (h: unknown) => void pending.delete(h as number),
      },
      fireAll() {
        const fns = [...pending.values()];
        pending.clear();
        fns.forEach((f) => f());
      },
      count: () => pending.size,
    };
  }

  it("sends only the last change and drops an answer overtaken by a newer change", async () => {
    const clock = manualTimers();
    const replies: Array<(v: string) => void> = [];
    const sent: string[] = [];
    const delivered: string[] = [];
    const scheduler = createPreviewScheduler(
      (req: string) => {
        sent.push(req);
        return new Promise<string>((resolve) => replies.push(resolve));
      },
      (v) => delivered.push(v),
      () => delivered.push("failed"),
      clock.timers,
    );
    scheduler.request("a");
    scheduler.request("ab");
    expect(clock.count()).toBe(1);
    clock.fireAll();
    expect(sent).toEqual(["ab"]);
    scheduler.request("abc");
    clock.fireAll();
    replies[1]("for abc");
    replies[0]("for ab");
    await Promise.resolve();
    await Promise.resolve();
    expect(delivered).toEqual(["for abc"]);
  });

  it("reports the latest failure and nothing after dispose", async () => {
    const clock = manualTimers();
    const got: string[] = [];
    const scheduler = createPreviewScheduler(
      () => Promise.reject("conflicting options"),
      () => got.push("answer"),
      (reason) => got.push(String(reason)),
      clock.timers,
    );
    scheduler.request(1);
    clock.fireAll();
    await new Promise((r) => setTimeout(r, 0));
    expect(got).toEqual(["conflicting options"]);
    scheduler.request(2);
    clock.fireAll();
    scheduler.dispose();
    await new Promise((r) => setTimeout(r, 0));
    expect(got).toEqual(["conflicting options"]);
  });
});
