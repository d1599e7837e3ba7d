import { Check, ChevronDown, type LucideIcon } from "lucide-react";
import { useLayoutEffect, useReducer, useRef } from "react";
import type {
  InputHTMLAttributes,
  ReactNode,
  SelectHTMLAttributes,
  TextareaHTMLAttributes,
} from "react";
import { cn } from "./cn";

export function Field({
  label,
  hint,
  htmlFor,
  children,
  className,
}: {
  label: ReactNode;
  hint?: ReactNode;
  htmlFor?: string;
  children?: ReactNode;
  className?: string;
}) {
  return (
    <div className={cn("space-y-1.5", className)}>
      <label htmlFor={htmlFor} className="block text-[11px] font-semibold tracking-wider text-muted uppercase">
        {label}
      </label>
      {children}
      {hint ? <p className="text-[11px] leading-snug text-muted">{hint}</p> : null}
    </div>
  );
}

const controlLook = cn(
  "w-full rounded-xl border border-border bg-surface-2/60 px-3 py-2 text-sm text-text transition",
  "placeholder:text-muted/70 focus:border-accent/70 focus:outline-none focus:ring-2 focus:ring-accent/15",
  "disabled:opacity-50",
);

export function TextInput({ className, ...rest }: InputHTMLAttributes<HTMLInputElement>) {
  return <input {...rest} className={cn(controlLook, "h-10", className)} />;
}

export function TextArea({ className, ...rest }: TextareaHTMLAttributes<HTMLTextAreaElement>) {
  return <textarea {...rest} className={cn(controlLook, "min-h-24 resize-y", className)} />;
}

/**
 * Shows `value`, but a redraw that leaves `value` as it was does not touch the element: a redraw
 * already on its way when the user picks an option (a configuration that just arrived) would
 * otherwise put the old option back before the change is read. The option the value names is
 * selected once it exists; a change that `onChange` does not take is undone.
 */
export function Select({ className, children, value, onChange, ...rest }: SelectHTMLAttributes<HTMLSelectElement>) {
  const ref = useRef<HTMLSelectElement>(null);
  const applied = useRef<string | undefined>(undefined);
  const answered = useRef(false);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const guarded = value !== undefined && !Array.isArray(value);
  useLayoutEffect(() => {
    const node = ref.current;
    if (!node || !guarded) return;
    const want = String(value);
    if (want === applied.current && !answered.current) return;
    if (node.value !== want) node.value = want;
    applied.current = node.value === want ? want : undefined;
    answered.current = false;
  });
  const look = cn(controlLook, "h-10 appearance-none pe-9", className);
  return (
    <div className="relative">
      {guarded ? (
        <select
          {...rest}
          ref={ref}
          defaultValue={value}
          onChange={(e) => {
            answered.current = true;
            redraw();
            onChange?.(e);
          }}
          className={look}
        >
          {children}
        </select>
      ) : (
        <select {...rest} value={value} onChange={onChange} className={look}>
          {children}
        </select>
      )}
      <ChevronDown
        size={16}
        aria-hidden
        className="pointer-events-none absolute end-3 top-1/2 -translate-y-1/2 text-muted"
      />
    </div>
  );
}

export function Toggle({
  checked,
  onChange,
  label,
  description,
  disabled,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: ReactNode;
  description?: ReactNode;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      className={cn(
        "flex w-full items-center justify-between gap-4 rounded-xl border border-border bg-surface-2/35 px-3 py-2.5",
        "text-start transition hover:border-accent/40 disabled:opacity-50",
      )}
    >
      <span className="min-w-0">
        <span className="block text-sm font-medium text-text">{label}</span>
        {description ? <span className="mt-0.5 block text-[11px] leading-snug text-muted">{description}</span> : null}
      </span>
      <span
        aria-hidden
        className={cn(
          "relative h-6 w-11 shrink-0 rounded-full border transition",
          checked ? "border-accent/60 bg-accent/80" : "border-border bg-black/20",
        )}
      >
        <span
          className={cn(
            "absolute top-0.5 h-[18px] w-[18px] rounded-full bg-white shadow-sm transition-all",
            checked ? "start-[22px]" : "start-0.5",
          )}
        />
      </span>
    </button>
  );
}

export function Checkbox({
  checked,
  onChange,
  label,
  disabled,
  className,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label?: ReactNode;
  disabled?: boolean;
  className?: string;
}) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={checked}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      className={cn("inline-flex items-center gap-2 text-sm text-text disabled:opacity-50", className)}
    >
      <span
        aria-hidden
        className={cn(
          "inline-flex h-4 w-4 items-center justify-center rounded border transition",
          checked ? "border-accent bg-accent" : "border-border bg-surface-2",
        )}
      >
        {checked ? <Check size={12} strokeWidth={3} className="text-[#04110f]" /> : null}
      </span>
      {label}
    </button>
  );
}

export interface SegmentItem<T extends string = string> {
  id: T;
  label: ReactNode;
  icon?: LucideIcon;
}

export function SegmentedControl<T extends string>({
  items,
  active,
  onChange,
  className,
}: {
  items: ReadonlyArray<SegmentItem<T>>;
  active: T;
  onChange: (id: T) => void;
  className?: string;
}) {
  return (
    <div className={cn("flex flex-wrap gap-1 rounded-xl bg-black/5 dark:bg-black/15 medium:bg-black/15 p-1", className)}>
      {items.map(({ id, label, icon: Icon }) => (
        <button
          key={id}
          type="button"
          onClick={() => onChange(id)}
          className={cn(
            "inline-flex shrink-0 items-center gap-1.5 rounded-lg px-3 py-1.5 text-xs font-medium transition",
            id === active ? "bg-surface text-text shadow-sm" : "text-muted hover:text-text",
          )}
        >
          {Icon ? <Icon size={14} aria-hidden /> : null}
          {label}
        </button>
      ))}
    </div>
  );
}
