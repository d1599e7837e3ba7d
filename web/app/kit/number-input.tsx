import { useId, useState } from "react";
import type { InputHTMLAttributes } from "react";
import { cn } from "./cn";
import { TextInput } from "./form";

/** The range a number box keeps its value in; `whole` rounds to whole numbers. */
export interface NumberLimits {
  min?: number;
  max?: number;
  whole?: boolean;
}

/** The value brought inside the limits: rounded when whole, then raised to min and lowered to max. */
export function holdNumber(value: number | null, { min, max, whole }: NumberLimits): number | null {
  if (value === null || !Number.isFinite(value)) return value;
  let held = whole ? Math.round(value) : value;
  if (min !== undefined && held < min) held = min;
  if (max !== undefined && held > max) held = max;
  return held;
}

/** Whether the limits would change the value. */
export function outsideLimits(value: number | null, limits: NumberLimits): boolean {
  return value !== null && Number.isFinite(value) && holdNumber(value, limits) !== value;
}

/** "Between 1 and 100", "At least 100", "At most 10", with "A whole number …" for whole limits. */
export function limitsText({ min, max, whole }: NumberLimits): string {
  const range =
    min !== undefined && max !== undefined
      ? `between ${min} and ${max}`
      : min !== undefined
        ? `of at least ${min}`
        : max !== undefined
          ? `of at most ${max}`
          : "";
  if (whole) return range ? `A whole number ${range}` : "A whole number";
  if (min !== undefined && max !== undefined) return `Between ${min} and ${max}`;
  if (min !== undefined) return `At least ${min}`;
  if (max !== undefined) return `At most ${max}`;
  return "";
}

/** What a number box shows for a value: nothing for null or a value that is no number. */
export function numberShown(value: number | null): string {
  return value === null || !Number.isFinite(value) ? "" : String(value);
}

/**
 * The text a number box shows: the typed text while it still gives the stored value, so a partial entry ("0.",
 * "-", an emptied box with a fallback) survives until the next key; otherwise the stored value.
 */
export function numberDraftShown(draft: string | null, value: number | null, read: (text: string) => number | null): string {
  if (draft !== null && sameNumber(read(draft), value)) return draft;
  return numberShown(value);
}

function sameNumber(a: number | null, b: number | null): boolean {
  return a === b || (a !== null && b !== null && Number.isNaN(a) && Number.isNaN(b));
}

/** A plain reading of a number box: trimmed empty or not a finite number gives null. */
export function readNumber(text: string): number | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

export type NumberInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "type" | "min" | "max"> & {
  value: number | null;
  /** Called at every key with the value the typed text stands for (the rule and the held limits applied). */
  onChange: (value: number | null) => void;
  /** The owner's rule from the typed text to a value (fallback when empty, minimum…); a plain reading by default. */
  parse?: (text: string) => number | null;
  min?: number;
  max?: number;
  /** The value is kept inside min..max (and whole) and the box says so while the typed number lies outside. */
  hold?: boolean;
  whole?: boolean;
  /** The text shown while the typed number lies outside the held limits; "Between 1 and 100" by default. */
  limitsNote?: string;
};

/**
 * A number box that keeps the text typed while it has the focus: each key hands the owner the value the text
 * stands for, and leaving the box shows that value. Rules never rewrite the text under the caret, so retyping
 * a value does not merge it with what the rule put back.
 */
export function NumberInput({
  value,
  onChange,
  parse = readNumber,
  min,
  max,
  step,
  hold = false,
  whole = false,
  limitsNote,
  className,
  onBlur,
  onFocus,
  ...rest
}: NumberInputProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const noteId = useId();
  const limits: NumberLimits = { min, max, whole };
  const read = (text: string) => (hold ? holdNumber(parse(text), limits) : parse(text));
  const outside = hold && draft !== null && outsideLimits(parse(draft), limits);
  return (
    <>
      <TextInput
        {...rest}
        type="number"
        min={min}
        max={max}
        step={step ?? (whole ? 1 : undefined)}
        value={numberDraftShown(draft, value, read)}
        aria-invalid={outside || undefined}
        aria-describedby={outside ? noteId : rest["aria-describedby"]}
        className={cn(outside && "border-red-500/60 focus:border-red-500/70", className)}
        onFocus={(e) => {
          setDraft(e.target.value);
          onFocus?.(e);
        }}
        onChange={(e) => {
          setDraft(e.target.value);
          onChange(read(e.target.value));
        }}
        onBlur={(e) => {
          setDraft(null);
          onBlur?.(e);
        }}
      />
      {outside ? (
        <p id={noteId} role="status" data-testid="number-limits" className="text-[11px] leading-snug text-red-300">
          {limitsNote ?? limitsText(limits)}
        </p>
      ) : null}
    </>
  );
}
