import { Crosshair, Gamepad2, Keyboard, Move, MousePointerClick, Trash2, type LucideIcon } from "lucide-react";
import { useEffect, useState } from "react";
import type { BadgeTone } from "../../app/helpers";
import { keyLabel } from "../../app/helpers";
import { Badge, Button, Field, IconButton, NumberInput, cn } from "../../app/kit";
import type { CoordinateMode, KeymapBinding } from "../../app/types";
import {
  coordinateEntry,
  durationEntry,
  mouseButtonName,
  pressedKey,
  radiusEntry,
  sensitivityEntry,
  type BindingType,
} from "./logic";

export const bindingKinds: Record<BindingType, { label: string; icon: LucideIcon; tone: BadgeTone; className: string }> = {
  tap: { label: "Tap", icon: MousePointerClick, tone: "info", className: "text-sky-300" },
  swipe: { label: "Swipe", icon: Move, tone: "neutral", className: "bg-violet-500/10 text-violet-300 border-violet-500/25" },
  joystick: { label: "Joystick", icon: Gamepad2, tone: "success", className: "text-emerald-300" },
  aim: { label: "Aim", icon: Crosshair, tone: "warning", className: "text-amber-300" },
};

/** Assigns the next key press, or a middle or right click, caught before anything else sees it. */
export function KeyCaptureButton({
  value,
  onChange,
  disabled,
}: {
  value: string;
  onChange: (key: string) => void;
  disabled?: boolean;
}) {
  const [listening, setListening] = useState(false);
  useEffect(() => {
    if (!listening) return;
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      setListening(false);
      onChange(pressedKey(e));
    };
    const onMouse = (e: MouseEvent) => {
      if (e.button === 0) return; // a left click keeps listening
      e.preventDefault();
      e.stopImmediatePropagation();
      setListening(false);
      onChange(mouseButtonName(e.button));
    };
    const noMenu = (e: MouseEvent) => e.preventDefault();
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("mousedown", onMouse, true);
    window.addEventListener("contextmenu", noMenu, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("mousedown", onMouse, true);
      window.removeEventListener("contextmenu", noMenu, true);
    };
  }, [listening, onChange]);
  return (
    <Button
      size="sm"
      variant={listening ? "primary" : "secondary"}
      icon={Keyboard}
      disabled={disabled}
      className={cn("min-w-24 font-mono", listening && "animate-pulse")}
      data-testid="key-capture"
      onClick={() => setListening(true)}
    >
      {listening ? "Press a key…" : value ? keyLabel(value) : "Assign key"}
    </Button>
  );
}

function NumberBox({
  value,
  parse,
  onChange,
  min,
  max,
  step,
  label,
}: {
  value: number;
  /** The field's rule from the typed text to the stored number. */
  parse: (text: string) => number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  step: number;
  label: string;
}) {
  return (
    <NumberInput
      aria-label={label}
      className="h-8 w-24 px-2 text-xs"
      value={Number.isFinite(value) ? value : 0}
      min={min}
      max={max}
      step={step}
      parse={parse}
      onChange={(v) => onChange(v ?? 0)}
    />
  );
}

export function CoordinateInput({
  label,
  value,
  mode,
  onChange,
  step = 0.01,
}: {
  label: "X" | "Y";
  value: number;
  mode: CoordinateMode;
  onChange: (value: number) => void;
  step?: number;
}) {
  return (
    <label className="inline-flex items-center gap-1.5 text-[11px] font-semibold text-muted">
      {label}
      <NumberBox label={label} value={value} min={0} step={step} parse={(t) => coordinateEntry(t, mode)} onChange={onChange} />
    </label>
  );
}

function Point({
  label,
  x,
  y,
  mode,
  onChange,
}: {
  label: string;
  x: number;
  y: number;
  mode: CoordinateMode;
  onChange: (x: number, y: number) => void;
}) {
  return (
    <Field label={label}>
      <div className="flex flex-wrap gap-2">
        <CoordinateInput label="X" value={x} mode={mode} onChange={(v) => onChange(v, y)} />
        <CoordinateInput label="Y" value={y} mode={mode} onChange={(v) => onChange(x, v)} />
      </div>
    </Field>
  );
}

export function BindingEditor({
  binding,
  index,
  mode,
  onChange,
  onRemove,
}: {
  binding: KeymapBinding;
  index: number;
  mode: CoordinateMode;
  onChange: (binding: KeymapBinding) => void;
  onRemove: () => void;
}) {
  const kind = bindingKinds[binding.type];
  const Icon = kind.icon;
  let fields;
  switch (binding.type) {
    case "tap":
      fields = (
        <>
          <Field label="Key / mouse button">
            <KeyCaptureButton value={binding.key} onChange={(key) => onChange({ ...binding, key })} />
          </Field>
          <Point label="Point" x={binding.x} y={binding.y} mode={mode} onChange={(x, y) => onChange({ ...binding, x, y })} />
        </>
      );
      break;
    case "swipe":
      fields = (
        <>
          <Field label="Key / mouse button">
            <KeyCaptureButton value={binding.key} onChange={(key) => onChange({ ...binding, key })} />
          </Field>
          <Point label="From" x={binding.x1} y={binding.y1} mode={mode} onChange={(x1, y1) => onChange({ ...binding, x1, y1 })} />
          <Point label="To" x={binding.x2} y={binding.y2} mode={mode} onChange={(x2, y2) => onChange({ ...binding, x2, y2 })} />
          <Field label="Duration (ms)">
            <NumberBox
              label="Duration (ms)"
              value={binding.durationMs}
              min={10}
              max={10000}
              step={1}
              parse={durationEntry}
              onChange={(durationMs) => onChange({ ...binding, durationMs })}
            />
          </Field>
        </>
      );
      break;
    case "joystick": {
      const keys = binding.keys;
      const setKey = (which: keyof typeof keys) => (key: string) => onChange({ ...binding, keys: { ...keys, [which]: key } });
      fields = (
        <>
          <Field label="Up / Down / Left / Right" className="sm:col-span-2">
            <div className="flex flex-wrap gap-2">
              <KeyCaptureButton value={keys.up} onChange={setKey("up")} />
              <KeyCaptureButton value={keys.down} onChange={setKey("down")} />
              <KeyCaptureButton value={keys.left} onChange={setKey("left")} />
              <KeyCaptureButton value={keys.right} onChange={setKey("right")} />
            </div>
          </Field>
          <Point
            label="Center"
            x={binding.centerX}
            y={binding.centerY}
            mode={mode}
            onChange={(centerX, centerY) => onChange({ ...binding, centerX, centerY })}
          />
          <Field label="Radius">
            <NumberBox
              label="Radius"
              value={binding.radius}
              min={0.01}
              step={0.01}
              parse={radiusEntry}
              onChange={(radius) => onChange({ ...binding, radius })}
            />
          </Field>
        </>
      );
      break;
    }
    case "aim":
      fields = (
        <>
          <Field label="Hold key / mouse">
            <KeyCaptureButton value={binding.key} onChange={(key) => onChange({ ...binding, key })} />
          </Field>
          <Point
            label="Center"
            x={binding.centerX}
            y={binding.centerY}
            mode={mode}
            onChange={(centerX, centerY) => onChange({ ...binding, centerX, centerY })}
          />
          <Field label="Sensitivity">
            <NumberBox
              label="Sensitivity"
              value={binding.sensitivity}
              min={0.05}
              max={10}
              step={0.05}
              parse={sensitivityEntry}
              onChange={(sensitivity) => onChange({ ...binding, sensitivity })}
            />
          </Field>
        </>
      );
      break;
  }
  return (
    <div className="rounded-xl border border-border p-3" data-testid="binding-editor" data-binding-type={binding.type}>
      <div className="mb-3 flex items-center justify-between gap-2">
        <div className="flex items-center gap-2">
          <Badge tone={kind.tone} className={kind.className}>
            <Icon size={11} aria-hidden />
            {kind.label.toUpperCase()}
          </Badge>
          <span className="text-xs font-medium text-text">Binding {index + 1}</span>
        </div>
        <IconButton label="Remove binding" icon={Trash2} onClick={onRemove} />
      </div>
      <div className="grid gap-3 sm:grid-cols-2">{fields}</div>
    </div>
  );
}
