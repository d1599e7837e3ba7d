import type { ReactNode } from "react";
import { Field, NumberInput, Select, TextInput, cn } from "../../app/kit";
import { useDraftText } from "../shared/draft-text";
import { numberFromText, trimmedText } from "./logic";

const showText = (v: string | null) => v ?? "";
const rawText = (t: string): string | null => t;

let nextFieldId = 0;
const fieldIds = new Map<string, string>();
/** A stable element id per label, so each label points at its control. */
function idFor(label: string): string {
  let id = fieldIds.get(label);
  if (!id) {
    id = `preset-field-${++nextFieldId}`;
    fieldIds.set(label, id);
  }
  return id;
}

/**
 * A number box. Its value is kept inside min..max (and whole for the fields the native preset stores as unsigned
 * whole numbers), so a negative or fractional bitrate never reaches the native side; the box says so while the typed
 * number lies outside.
 */
export function NumberField({
  label,
  hint,
  value,
  onChange,
  min,
  max,
  step,
  whole = true,
  placeholder,
  fallback,
  disabled,
}: {
  label: string;
  hint?: ReactNode;
  value: number | null;
  onChange: (value: number | null) => void;
  min?: number;
  max?: number;
  step?: number;
  whole?: boolean;
  placeholder?: string;
  /** Stored instead of null for empty or unreadable text. */
  fallback?: number;
  disabled?: boolean;
}) {
  const id = idFor(label);
  return (
    <Field label={label} hint={hint} htmlFor={id}>
      <NumberInput
        id={id}
        value={value}
        min={min}
        max={max}
        step={step}
        hold
        whole={whole}
        placeholder={placeholder}
        disabled={disabled}
        parse={(text) => numberFromText(text, fallback)}
        onChange={onChange}
      />
    </Field>
  );
}

/** A text box; `trimmed` stores the trimmed text or null, else the raw text. */
export function TextField({
  label,
  hint,
  value,
  onChange,
  placeholder,
  trimmed = false,
  disabled,
  mono,
  after,
}: {
  label: string;
  hint?: ReactNode;
  value: string | null;
  onChange: (value: string | null) => void;
  placeholder?: string;
  trimmed?: boolean;
  disabled?: boolean;
  mono?: boolean;
  after?: ReactNode;
}) {
  const id = idFor(label);
  const draft = useDraftText(value, trimmed ? trimmedText : rawText, showText);
  const input = (
    <TextInput
      id={id}
      value={draft.text}
      placeholder={placeholder}
      disabled={disabled}
      className={cn(mono && "font-mono text-xs")}
      onChange={(e) => onChange(draft.typed(e.target.value))}
    />
  );
  return (
    <Field label={label} hint={hint} htmlFor={id}>
      {after ? (
        <div className="flex items-center gap-2">
          <div className="min-w-0 flex-1">{input}</div>
          {after}
        </div>
      ) : (
        input
      )}
    </Field>
  );
}

export function SelectField<T extends string>({
  label,
  hint,
  value,
  options,
  onChange,
  disabled,
}: {
  label: string;
  hint?: ReactNode;
  value: T;
  options: ReadonlyArray<readonly [T, string]>;
  onChange: (value: T) => void;
  disabled?: boolean;
}) {
  const id = idFor(label);
  return (
    <Field label={label} hint={hint} htmlFor={id}>
      <Select id={id} value={value} disabled={disabled} onChange={(e) => onChange(e.target.value as T)}>
        {options.map(([v, text]) => (
          <option key={v} value={v}>
            {text}
          </option>
        ))}
      </Select>
    </Field>
  );
}

export function Grid({ children, className }: { children?: ReactNode; className?: string }) {
  return <div className={cn("grid gap-4 md:grid-cols-2", className)}>{children}</div>;
}
