import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  ArrowLeft,
  Camera,
  ChevronsDown,
  ChevronsUp,
  CircleDot,
  History,
  House,
  Moon,
  PackagePlus,
  RotateCw,
  Square,
  Sun,
  Upload,
  Volume1,
  Volume2,
  Power,
  X,
  type LucideIcon,
} from "lucide-react";
import { commands } from "../../app/commands";
import { useI18n } from "../../app/i18n";
import { applyAccent, applyTheme } from "../../app/theme";
import type { AppConfig, ToolbarContext } from "../../app/types";
import { useNativeEvent } from "../../app/use-native-event";
import type { WindowRoot } from "../../app/window-kinds";
import { ToolbarButton, ToolbarSeparator, StatusDot } from "./toolbar-parts";
import {
  CONTEXT_POLL_MS,
  DISPLAY_KEYS,
  IDLE,
  NAVIGATION_KEYS,
  SCREEN_OFF_KEY,
  STATUS_RESET_MS,
  VOLUME_KEYS,
  afterFileOp,
  createActionRunner,
  dotTooltip,
  handleDroppedPaths,
  installReplyText,
  keyActionId,
  uploadReplyText,
  type KeyButton,
  type ToolbarStatus,
} from "./toolbar-logic";

const keyIcons: Record<number, LucideIcon> = {
  221: Sun,
  223: Moon,
  24: Volume2,
  25: Volume1,
  26: Power,
  3: House,
  4: ArrowLeft,
  187: History,
};

function applyLook(config: Pick<AppConfig, "theme" | "accent">) {
  applyTheme(config.theme);
  applyAccent(config.accent);
}

/** The side toolbar of one mirroring session (id = the session id). */
const ToolbarWindow: WindowRoot = ({ id: sessionId }) => {
  const { t } = useI18n();
  const [context, setContext] = useState<ToolbarContext | null>(null);
  const [collapsed, setCollapsed] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [status, setStatus] = useState<ToolbarStatus>(IDLE);
  const [previewInWindow, setPreviewInWindow] = useState(false);
  const serial = context?.serial ?? "";
  const collapsedRef = useRef(collapsed);
  collapsedRef.current = collapsed;

  const runner = useMemo(
    () =>
      createActionRunner({
        setBusy,
        setStatus,
        focusMirror: () => commands.focusMirror(sessionId),
      }),
    [sessionId],
  );

  const refreshContext = useCallback(() => {
    commands.getToolbarContext(sessionId).then(setContext, () => setContext(null));
  }, [sessionId]);

  useEffect(() => {
    commands.getConfig().then(
      (config) => {
        setPreviewInWindow(Boolean(config.openCapturePreviewInWindow));
        applyLook(config);
      },
      () => undefined,
    );
  }, []);
  useNativeEvent("config-updated", (config) => {
    setPreviewInWindow(Boolean(config.openCapturePreviewInWindow));
    applyLook(config);
  });

  useEffect(() => {
    refreshContext();
    const timer = setInterval(refreshContext, CONTEXT_POLL_MS);
    return () => clearInterval(timer);
  }, [refreshContext]);

  useNativeEvent(
    "recording-changed",
    (payload) => {
      if (payload.serial !== serial) return;
      setContext((c) => (c ? { ...c, recording: payload.recording } : c));
    },
    serial !== "",
  );

  const busyRef = useRef(busy);
  busyRef.current = busy;
  useNativeEvent("file-op-progress", (event) => {
    const next = afterFileOp(event, busyRef.current);
    busyRef.current = next.busy;
    setBusy(next.busy);
    if (next.status) setStatus(next.status);
  });

  useEffect(() => {
    if (status.tone === "idle") return;
    const timer = setTimeout(() => setStatus(IDLE), STATUS_RESET_MS);
    return () => clearTimeout(timer);
  }, [status]);

  useEffect(() => {
    if (!commands.isDesktopShell() || !serial) return;
    let off: (() => void) | undefined;
    let gone = false;
    commands
      .onDragDrop((event) => {
        if (event.type !== "drop" || event.paths.length === 0) return;
        void handleDroppedPaths(event.paths, serial, commands, setStatus);
      })
      .then((unlisten) => (gone ? unlisten() : (off = unlisten)))
      .catch(() => undefined);
    return () => {
      gone = true;
      off?.();
    };
  }, [serial]);

  const disabled = !context || busy !== null;
  const recording = context?.recording ?? null;

  const sendKey = (key: KeyButton) =>
    runner.run(
      keyActionId(key.keycode),
      () => commands.sendKeyevent(serial, key.keycode).then(() => ""),
      `${key.name} sent`,
    );

  const screenshot = () =>
    runner.run(
      "screenshot",
      async () => {
        if (previewInWindow) {
          await commands.captureScreenshotForPreview(serial);
          await commands.openScreenshotPreviewWindow(serial);
          return "Preview window opened";
        }
        const saved = await commands.takeScreenshot(serial);
        return saved === null ? null : saved.path;
      },
      previewInWindow ? "Screenshot captured" : "Screenshot saved",
    );

  const record = () =>
    runner.run(
      "recording",
      async () => {
        try {
          if (recording) {
            await commands.stopScreenRecording(serial);
            return "";
          }
          const started = await commands.startScreenRecording(serial, null, "mp4");
          return started === null ? null : "";
        } finally {
          refreshContext();
        }
      },
      recording ? "Recording saved" : "Recording started",
    );

  const collapse = () => {
    const wasCollapsed = collapsedRef.current;
    return runner.run(
      "collapse",
      async () => {
        await commands.setToolbarCollapsed(sessionId, !wasCollapsed);
        setCollapsed(!wasCollapsed);
        return "";
      },
      wasCollapsed ? "Toolbar expanded" : "Toolbar collapsed",
    );
  };

  const keyButton = (key: KeyButton) => (
    <ToolbarButton
      key={key.keycode}
      label={t(key.labelKey)}
      icon={keyIcons[key.keycode]}
      danger={key.danger}
      disabled={disabled}
      busy={busy === keyActionId(key.keycode)}
      onClick={() => void sendKey(key)}
    />
  );

  return (
    <div
      data-testid="toolbar-window"
      className="flex h-screen w-full max-w-[36px] select-none flex-col items-center overflow-hidden bg-surface px-[2px] py-1 shadow-[inset_0_0_0_1px_var(--color-border)]"
    >
      <div role="status" aria-live="polite" className="sr-only">
        {status.text}
      </div>
      <StatusDot tone={status.tone} recording={recording !== null} title={dotTooltip(status, context, t("connecting"))} />
      {collapsed ? (
        <ToolbarButton
          label={t("expand")}
          icon={ChevronsDown}
          disabled={disabled}
          busy={busy === "collapse"}
          onClick={() => void collapse()}
        />
      ) : (
        <>
          <ToolbarButton
            label={t("screenshot")}
            icon={Camera}
            disabled={disabled}
            busy={busy === "screenshot"}
            spinner
            onClick={() => void screenshot()}
          />
          <ToolbarButton
            label={t(recording ? "stopRecording" : "record")}
            icon={recording ? Square : CircleDot}
            disabled={disabled}
            busy={busy === "recording"}
            active={recording !== null}
            danger={recording !== null}
            onClick={() => void record()}
          />
          <ToolbarSeparator />
          <ToolbarButton
            label={t("installApk")}
            icon={PackagePlus}
            disabled={disabled}
            busy={busy === "install-apk"}
            spinner
            onClick={() =>
              void runner.run(
                "install-apk",
                () => commands.toolbarInstallApk(sessionId).then(installReplyText),
                "APK installed",
              )
            }
          />
          <ToolbarButton
            label={t("uploadFile")}
            icon={Upload}
            disabled={disabled}
            busy={busy === "upload"}
            spinner
            onClick={() =>
              void runner.run("upload", () => commands.toolbarUploadFile(sessionId).then(uploadReplyText), "File uploaded")
            }
          />
          <ToolbarSeparator />
          {DISPLAY_KEYS.map(keyButton)}
          {keyButton(SCREEN_OFF_KEY)}
          <ToolbarButton
            label={t("rotate")}
            icon={RotateCw}
            disabled={disabled}
            busy={busy === "rotate"}
            spinner
            onClick={() => void runner.run("rotate", () => commands.rotateDevice(serial).then(() => ""), "Screen rotated")}
          />
          <ToolbarSeparator />
          {VOLUME_KEYS.map(keyButton)}
          <ToolbarSeparator />
          {NAVIGATION_KEYS.map(keyButton)}
          <div className="flex-1" />
          <ToolbarSeparator />
          <ToolbarButton
            label={t("collapse")}
            icon={ChevronsUp}
            disabled={disabled}
            busy={busy === "collapse"}
            onClick={() => void collapse()}
          />
          <ToolbarButton
            label={t("closeToolbar")}
            icon={X}
            danger
            onClick={() => void commands.closeToolbar(sessionId).catch(() => undefined)}
          />
        </>
      )}
    </div>
  );
};

export default ToolbarWindow;
