import { renderToStaticMarkup } from "react-dom/server";
import { Heart } from "lucide-react";
import { describe, expect, it } from "vitest";
import {
  BatchResultList,
  Button,
  Checkbox,
  CollapsibleSection,
  HelpTip,
  IconButton,
  SegmentedControl,
  Toggle,
  cn,
  holdNumber,
  limitsText,
  numberDraftShown,
  readNumber,
} from "../../app/kit";
import type { Device } from "../../app/types";

const html = (node: React.ReactElement) => renderToStaticMarkup(node);

describe("interface kit", () => {
  it("lets the caller's class win over the component's own", () => {
    expect(cn("px-4 h-10 text-sm", "px-2", false && "hidden")).toBe("h-10 text-sm px-2");
    expect(html(<Button className="h-12">Go</Button>)).not.toContain("h-10");
  });

  it("a loading Button shows the spinner instead of its icon and is disabled", () => {
    const loading = html(
      <Button icon={Heart} loading>
        Save
      </Button>,
    );
    expect(loading).toContain('disabled=""');
    expect(loading).toContain("animate-spin");
    expect(loading).not.toContain("lucide-heart");
    const idle = html(<Button icon={Heart}>Save</Button>);
    expect(idle).not.toContain('disabled=""');
    expect(idle).toContain("lucide-heart");
  });

  it.each([
    ["sm", 14],
    ["md", 16],
    ["lg", 16],
  ] as const)("a %s Button draws a %i px icon", (size, px) => {
    expect(html(<Button size={size} icon={Heart} />)).toContain(`width="${px}"`);
  });

  it("an IconButton names itself and carries the label as tooltip", () => {
    const markup = html(<IconButton label="Close" icon={Heart} />);
    expect(markup).toContain('aria-label="Close"');
    expect(markup).toContain('title="Close"');
  });

  it("switches and check boxes announce their state", () => {
    expect(html(<Toggle checked label="Stay awake" onChange={() => undefined} />)).toContain('role="switch" aria-checked="true"');
    expect(html(<Checkbox checked={false} label="Follow" onChange={() => undefined} />)).toContain('role="checkbox" aria-checked="false"');
    const segmented = html(
      <SegmentedControl
        items={[
          { id: "a", label: "A" },
          { id: "b", label: "B" },
        ]}
        active="b"
        onChange={() => undefined}
      />,
    );
    expect(segmented.match(/type="button"/g)).toHaveLength(2);
  });

  it("a closed CollapsibleSection draws no body; an open one does", () => {
    const closed = html(
      <CollapsibleSection title="Advanced">
        <p>secret body</p>
      </CollapsibleSection>,
    );
    expect(closed).toContain('aria-expanded="false"');
    expect(closed).not.toContain("secret body");
    expect(
      html(
        <CollapsibleSection title="Advanced" defaultOpen>
          <p>secret body</p>
        </CollapsibleSection>,
      ),
    ).toContain("secret body");
  });

  it("a HelpTip is reachable by keyboard and names itself with its text", () => {
    const markup = html(<HelpTip text="Lower bitrate" />);
    expect(markup).toContain('tabindex="0"');
    expect(markup).toContain('role="img" aria-label="Lower bitrate"');
    expect(markup).toContain('role="tooltip"');
  });

  it("BatchResultList shows the hardware serial only for listed devices, and output as text", () => {
    const listed = { serial: "R5C", hardwareSerial: "HW-1", state: "device" } as Device;
    const markup = html(
      <BatchResultList
        devices={[listed]}
        results={[
          { serial: "R5C", success: true, message: "ok", output: "" },
          { serial: "GONE", success: false, message: "offline", output: "<b>raw</b>" },
        ]}
      />,
    );
    expect(markup.match(/Serial /g)).toHaveLength(1);
    expect(markup).toContain("HW-1");
    expect(markup).toContain("&lt;b&gt;raw&lt;/b&gt;");
    expect(markup.match(/<pre/g)).toHaveLength(1);
    expect(html(<BatchResultList results={[]} />)).toBe("");
  });

  // [limits, value, held]
  it.each([
    [{ min: 1, max: 100, whole: true }, -5, 1],
    [{ min: 1, max: 100, whole: true }, 12.5, 13],
    [{ min: 1, max: 100, whole: true }, 300, 100],
    [{ min: 0.1, max: 20 }, 0.05, 0.1],
    [{ min: 0.1, max: 20 }, 1.5, 1.5],
    [{ min: 100 }, null, null],
  ] as const)("holdNumber %j: %j gives %j", (limits, value, held) => {
    expect(holdNumber(value, limits)).toBe(held);
  });

  it("names the limits a number box holds", () => {
    expect(limitsText({ min: 1, max: 100, whole: true })).toBe("A whole number between 1 and 100");
    expect(limitsText({ min: 0.1, max: 20 })).toBe("Between 0.1 and 20");
    expect(limitsText({ min: 100, whole: true })).toBe("A whole number of at least 100");
    expect(limitsText({ max: 10 })).toBe("At most 10");
  });

  // [typed text or none, stored value, rule, shown]
  const bitrate = (t: string) => readNumber(t) ?? 8;
  it.each([
    ["emptied box with a fallback shows nothing", "", 8, bitrate, ""],
    ["typed text that gives the stored value stays", "12", 12, bitrate, "12"],
    ["a partial entry that reads as empty stays", "", 0, (t: string) => readNumber(t) ?? 0, ""],
    ["a value changed elsewhere wins over the draft", "12", 40, bitrate, "40"],
    ["without focus the stored value is shown", null, 8, bitrate, "8"],
    ["null shows nothing", null, null, readNumber, ""],
  ] as const)("numberDraftShown: %s", (_case, draft, value, rule, shown) => {
    expect(numberDraftShown(draft, value, rule)).toBe(shown);
  });
});
