import { Copy, Download, LoaderCircle, RefreshCw } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { commands } from "../../app/commands";
import { Button, cn } from "../../app/kit";
import { useNativeEvent } from "../../app/use-native-event";
import type { WindowRoot } from "../../app/window-kinds";
import { initialPreviewState, previewActions, type PreviewState } from "./preview-actions";

interface Size {
  width: number;
  height: number;
}

/** The preview of one device's last captured screenshot (id = the device serial). */
const ScreenshotPreviewWindow: WindowRoot = ({ id: serial }) => {
  const [state, setState] = useState<PreviewState>(initialPreviewState);
  const [size, setSize] = useState<Size | null>(null);
  const latest = useRef(state);
  latest.current = state;
  const inShell = commands.isDesktopShell();

  const actions = useMemo(
    () =>
      previewActions(
        serial,
        commands,
        (change) =>
          setState((s) => {
            const next = change(s);
            latest.current = next;
            return next;
          }),
        () => latest.current.busy,
      ),
    [serial],
  );

  useEffect(() => {
    if (inShell) void actions.load();
  }, [actions, inShell]);

  useNativeEvent("screenshot-captured", (captured) => {
    if (captured === serial) void actions.load();
  });

  const busy = state.busy !== null;
  const noImage = state.image === null;
  const sizeText = size ? ` — ${size.width} × ${size.height}` : "";
  const disabledLook = "disabled:opacity-40";

  return (
    <div className="flex h-screen flex-col bg-surface text-text">
      <header className="flex items-center gap-2 border-b border-border bg-surface-2 px-3 py-2">
        <span className="min-w-0 flex-1 truncate text-xs text-muted" title={serial}>
          {serial}
          {sizeText}
        </span>
        <button
          type="button"
          title="Re-capture screen"
          aria-label="Re-capture screen"
          disabled={busy || !inShell}
          onClick={() => void actions.recapture()}
          className={cn(
            "inline-flex h-7 w-7 items-center justify-center rounded-lg text-muted transition hover:bg-surface hover:text-text",
            disabledLook,
          )}
        >
          <RefreshCw size={14} className={state.busy === "load" ? "animate-spin" : undefined} aria-hidden />
        </button>
        <Button
          size="sm"
          icon={Copy}
          disabled={busy || noImage || !inShell}
          onClick={() => void actions.copy()}
          className={disabledLook}
        >
          Copy
        </Button>
        <Button
          size="sm"
          variant="primary"
          icon={Download}
          loading={state.busy === "save"}
          disabled={busy || noImage || !inShell}
          onClick={() => void actions.save()}
          className={disabledLook}
        >
          Save…
        </Button>
      </header>

      <main className="flex min-h-0 flex-1 items-center justify-center overflow-hidden p-3">
        {state.image !== null ? (
          <img
            src={`data:image/png;base64,${state.image}`}
            alt={`Screenshot of ${serial}`}
            className="max-h-full max-w-full object-contain shadow-[0_4px_24px_rgba(0,0,0,0.5)]"
            onLoad={(event) =>
              setSize({ width: event.currentTarget.naturalWidth, height: event.currentTarget.naturalHeight })
            }
          />
        ) : state.busy === "load" ? (
          <LoaderCircle size={24} className="animate-spin text-muted" aria-label="Loading" />
        ) : null}
      </main>

      <footer className="border-t border-border px-3 py-1.5 text-xs" aria-live="polite">
        {state.status.text ? (
          <span className={state.status.error ? "text-red-400" : "text-muted"}>{state.status.text}</span>
        ) : size ? (
          <span className="text-muted">
            PNG — {size.width} × {size.height}
          </span>
        ) : null}
      </footer>
    </div>
  );
};

export default ScreenshotPreviewWindow;
