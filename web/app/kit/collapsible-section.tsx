import { ChevronDown } from "lucide-react";
import { createContext, useContext, useId, useState, type ReactNode } from "react";
import { cn } from "./cn";

interface SectionState {
  open: boolean;
  setOpen: (open: boolean) => void;
}

const SectionContext = createContext<SectionState | null>(null);

/** Lets content inside a `CollapsibleSection` open or close it. */
export function useCollapsibleSection(): SectionState | null {
  return useContext(SectionContext);
}

export function CollapsibleSection({
  title,
  description,
  children,
  defaultOpen = false,
  right,
}: {
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  defaultOpen?: boolean;
  right?: ReactNode;
}) {
  const [open, setOpen] = useState(defaultOpen);
  const bodyId = useId();
  return (
    <SectionContext.Provider value={{ open, setOpen }}>
      <div className="rounded-xl border border-border bg-surface-2/25">
        <button
          type="button"
          aria-expanded={open}
          aria-controls={bodyId}
          onClick={() => setOpen(!open)}
          className="flex w-full items-center justify-between gap-3 px-3.5 py-3 text-left"
        >
          <span className="min-w-0">
            <span className="block text-sm font-medium text-text">{title}</span>
            {description ? <span className="mt-0.5 block text-[11px] text-muted">{description}</span> : null}
          </span>
          <span className="flex shrink-0 items-center gap-2">
            {right}
            <ChevronDown
              size={16}
              aria-hidden
              className={cn("text-muted transition-transform", open && "rotate-180")}
            />
          </span>
        </button>
        {open ? (
          <div id={bodyId} className="border-t border-border px-3.5 py-3">
            {children}
          </div>
        ) : null}
      </div>
    </SectionContext.Provider>
  );
}
