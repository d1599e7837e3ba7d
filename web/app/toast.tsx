import { CircleAlert, CircleCheck, Info, LoaderCircle, TriangleAlert, X } from "lucide-react";
import { useEffect, useSyncExternalStore, type CSSProperties } from "react";

// A small toast host: the page needs only stacked, self-dismissing notices that a loading notice can turn into.
export type ToastKind = "success" | "error" | "warning" | "info" | "loading";

export interface ToastOptions {
  /** Replaces the toast with this id (a loading toast turning into its outcome). */
  id?: string | number;
  description?: string;
  /** Milliseconds before it goes; loading toasts stay until replaced or dismissed. */
  duration?: number;
}

export interface ToastItem {
  id: string | number;
  kind: ToastKind;
  message: string;
  description?: string;
  duration: number;
}

const DEFAULT_DURATION_MS = 4000;
const MAX_SHOWN = 5;

let items: ToastItem[] = [];
let nextId = 1;
const subscribers = new Set<() => void>();

function publish(next: ToastItem[]) {
  items = next;
  for (const fn of subscribers) fn();
}

function show(kind: ToastKind, message: string, options: ToastOptions = {}): string | number {
  const id = options.id ?? nextId++;
  const item: ToastItem = {
    id,
    kind,
    message: String(message),
    description: options.description,
    duration: kind === "loading" ? Number.POSITIVE_INFINITY : (options.duration ?? DEFAULT_DURATION_MS),
  };
  const at = items.findIndex((t) => t.id === id);
  publish(at >= 0 ? items.map((t, i) => (i === at ? item : t)) : [...items, item].slice(-MAX_SHOWN));
  return id;
}

export const toast = {
  success: (message: string, options?: ToastOptions) => show("success", message, options),
  error: (message: string, options?: ToastOptions) => show("error", message, options),
  warning: (message: string, options?: ToastOptions) => show("warning", message, options),
  info: (message: string, options?: ToastOptions) => show("info", message, options),
  loading: (message: string, options?: ToastOptions) => show("loading", message, options),
  dismiss(id?: string | number) {
    publish(id === undefined ? [] : items.filter((t) => t.id !== id));
  },
};

function useToasts(): ToastItem[] {
  return useSyncExternalStore(
    (fn) => {
      subscribers.add(fn);
      return () => subscribers.delete(fn);
    },
    () => items,
  );
}

const icons = {
  success: { icon: CircleCheck, colour: "var(--color-emerald-400)" },
  error: { icon: CircleAlert, colour: "var(--color-red-400)" },
  warning: { icon: TriangleAlert, colour: "var(--color-amber-400)" },
  info: { icon: Info, colour: "var(--color-sky-400)" },
  loading: { icon: LoaderCircle, colour: "var(--color-muted)" },
} as const;

function ToastCard({ item, style }: { item: ToastItem; style?: CSSProperties }) {
  useEffect(() => {
    if (!Number.isFinite(item.duration)) return;
    const timer = setTimeout(() => toast.dismiss(item.id), item.duration);
    return () => clearTimeout(timer);
  }, [item]);
  const { icon: Icon, colour } = icons[item.kind];
  return (
    <li
      role={item.kind === "error" ? "alert" : "status"}
      data-kind={item.kind}
      data-testid="toast"
      style={style}
      className="pointer-events-auto flex w-80 items-start gap-2.5 rounded-xl px-3.5 py-3 text-[13px] shadow-lg animate-fade-in"
    >
      <Icon
        size={16}
        aria-hidden
        className={item.kind === "loading" ? "mt-0.5 shrink-0 animate-spin" : "mt-0.5 shrink-0"}
        style={{ color: colour }}
      />
      <div className="min-w-0 flex-1">
        <p className="font-medium break-words">{item.message}</p>
        {item.description ? (
          <p className="mt-0.5 text-xs break-words whitespace-pre-wrap opacity-75">{item.description}</p>
        ) : null}
      </div>
      <button
        type="button"
        aria-label="Dismiss"
        onClick={() => toast.dismiss(item.id)}
        className="shrink-0 rounded opacity-60 hover:opacity-100"
      >
        <X size={14} aria-hidden />
      </button>
    </li>
  );
}

/** Shows the toasts at the bottom right; `theme` picks the light or the dark look. */
export function Toaster({ theme, toastStyle }: { theme: "light" | "dark"; toastStyle?: CSSProperties }) {
  const shown = useToasts();
  return (
    <section aria-label="Notifications" data-theme={theme} className="pointer-events-none fixed right-4 bottom-4 z-[60]">
      <ol className="flex flex-col gap-2">
        {shown.map((item) => (
          <ToastCard key={item.id} item={item} style={toastStyle} />
        ))}
      </ol>
    </section>
  );
}
