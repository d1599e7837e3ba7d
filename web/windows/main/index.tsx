import { Upload } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { commands } from "../../app/commands";
import { sendDroppedFiles } from "../../app/drop-files";
import { useI18n } from "../../app/i18n";
import { AppLogo, Spinner } from "../../app/kit";
import { visibleNavItems } from "../../app/navigation";
import { shortcutFor } from "../../app/shortcuts";
import { appStore, useAppStore } from "../../app/store";
import { useThemeAndAccent } from "../../app/theme";
import { Toaster, toast } from "../../app/toast";
import { ConsolePanel } from "./console-panel";
import { HeaderBar } from "./header-bar";
import { Sidebar } from "./sidebar";
import { ViewArea, preloadView } from "./view-area";

function DropOverlay() {
  const { t } = useI18n();
  return (
    <div
      data-testid="drop-overlay"
      className="pointer-events-none fixed inset-4 z-50 flex flex-col items-center justify-center gap-3 rounded-3xl border-2 border-dashed border-accent bg-canvas/80 text-center backdrop-blur"
    >
      <div className="flex h-16 w-16 items-center justify-center rounded-2xl bg-accent text-[#04110f]">
        <Upload size={28} aria-hidden />
      </div>
      <p className="text-base font-semibold text-text">{t("dropToSend")}</p>
      <p className="text-xs text-muted">{t("dropHint")}</p>
    </div>
  );
}

function useShortcuts() {
  useEffect(() => {
    function onKey(event: KeyboardEvent) {
      const target = event.target as HTMLElement | null;
      const visible = visibleNavItems(appStore.getState().config).map((item) => item.id);
      const action = shortcutFor(
        {
          key: event.key,
          ctrlKey: event.ctrlKey,
          metaKey: event.metaKey,
          targetTag: target?.tagName,
          targetEditable: target?.isContentEditable,
        },
        visible,
      );
      if (!action) return;
      if (action.type === "leave-fullscreen") {
        if (document.fullscreenElement) void document.exitFullscreen().catch(() => undefined);
        const win = commands.isDesktopShell() ? commands.currentWindow() : undefined;
        if (win)
          void win
            .isFullscreen()
            .then((full) => (full ? win.setFullscreen(false) : undefined))
            .catch(() => undefined);
        return;
      }
      event.preventDefault();
      if (action.type === "toggle-console") appStore.setConsoleOpen(!appStore.getState().consoleOpen);
      else appStore.setView(action.view);
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

function useFileDrop(): boolean {
  const { t } = useI18n();
  const [over, setOver] = useState(false);
  useEffect(() => {
    if (!commands.isDesktopShell()) return;
    let gone = false;
    let unlisten: (() => void) | undefined;
    commands
      .onDragDrop((event) => {
        if (event.type === "enter" || event.type === "over") {
          setOver(true);
          return;
        }
        setOver(false);
        if (event.type === "drop") {
          const { activeSerial, devices } = appStore.getState();
          void sendDroppedFiles(event.paths ?? [], { activeSerial, devices }, {
            commands,
            notify: { success: (m) => void toast.success(m), error: (m) => void toast.error(m) },
            t,
          });
        }
      })
      .then((off) => {
        if (gone) off();
        else unlisten = off;
      })
      .catch(() => undefined);
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [t]);
  return over;
}

/**
 * Start-up that draws nothing: the store's start-up calls and the first view's chunk, asked for as soon as this
 * module is here instead of after the first render. The root's own calls below then find them under way.
 */
export function beginStartup(): void {
  void appStore.init();
  void preloadView(appStore.getState().view);
}

/**
 * Whether the layout may be built out of sight behind the loading screen: from just after the loading screen has
 * been committed, in a task of its own. Built while the start-up calls still run, the layout's
 * first showing is then one small update instead of building every element, resolving its fonts and laying out the
 * whole window after the answers are in (a few hundred milliseconds on software rendering).
 */
function usePreparedOutOfSight(): boolean {
  const [prepared, setPrepared] = useState(false);
  useEffect(() => {
    // A task of its own after the loading screen's commit; it may run before the browser paints that screen. Not the
    // next animation frame: on software rendering the page's first frames come late, often only with the answers,
    // and the layout would then be built after them after all.
    const timer = setTimeout(() => setPrepared(true), 0);
    return () => clearTimeout(timer);
  }, []);
  return prepared;
}

/** The layout's frame; until `shown` it is invisible, hidden from assistive technology and inert. */
function LayoutFrame({ shown, children }: { shown: boolean; children: ReactNode }) {
  const frame = useRef<HTMLDivElement>(null);
  // Built out of sight, it is laid out at once, when it first stands (reading its size does that), rather than at
  // the next frame, which would come after the start-up answers and so do late the work this is here to do early.
  useLayoutEffect(() => {
    if (!shown) frame.current?.getBoundingClientRect();
  }, []);
  return (
    <div
      ref={frame}
      className={shown ? "flex h-full overflow-hidden" : "invisible flex h-full overflow-hidden"}
      aria-hidden={shown ? undefined : true}
      inert={!shown}
    >
      {children}
    </div>
  );
}

/** The main window: loading screen, then sidebar, header, the current view and the console. */
export default function MainWindowRoot() {
  const { t } = useI18n();
  const ready = useAppStore((s) => s.ready);
  const config = useAppStore((s) => s.config);
  const view = useAppStore((s) => s.view);
  const consoleOpen = useAppStore((s) => s.consoleOpen);

  // The frame (sidebar, header, first view) is shown in one go: the loading screen stays until the
  // store has started and the first view's chunk is here, so nothing is shown half-built.
  const [firstViewLoaded, setFirstViewLoaded] = useState(false);
  useEffect(() => {
    void appStore.init();
    void preloadView(appStore.getState().view).then(() => setFirstViewLoaded(true));
  }, []);
  const prepared = usePreparedOutOfSight();
  useThemeAndAccent(config.theme, config.accent);
  useShortcuts();
  const dragging = useFileDrop();

  // A view the user may not see is never shown, whatever asked for it.
  useEffect(() => {
    const visible = visibleNavItems(config);
    if (visible.length > 0 && !visible.some((item) => item.id === view)) appStore.setView(visible[0].id);
  }, [config, view]);

  const toaster = (
    <Toaster
      theme={config.theme === "light" ? "light" : "dark"}
      toastStyle={{
        background: "var(--color-surface)",
        color: "var(--color-text)",
        border: "1px solid var(--color-border)",
      }}
    />
  );

  const shown = ready && firstViewLoaded;
  return (
    <>
      {firstViewLoaded && (ready || prepared) ? (
        <LayoutFrame shown={shown}>
          <Sidebar />
          <div className="flex min-w-0 flex-1 flex-col">
            <HeaderBar />
            <ViewArea />
            {consoleOpen ? <ConsolePanel /> : null}
          </div>
          {dragging ? <DropOverlay /> : null}
        </LayoutFrame>
      ) : null}
      {shown ? null : (
        <div
          data-testid="loading-screen"
          className="fixed inset-0 z-[60] flex flex-col items-center justify-center gap-4 bg-canvas"
        >
          <AppLogo size={64} />
          <div className="flex items-center gap-2 text-sm text-muted">
            <Spinner className="h-4 w-4" />
            {t("preparingWorkspace")}
          </div>
        </div>
      )}
      {toaster}
    </>
  );
}
