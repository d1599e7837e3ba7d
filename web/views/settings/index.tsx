import {
  ChevronDown,
  CircleCheck,
  CircleX,
  ExternalLink,
  FolderOpen,
  Monitor,
  RefreshCw,
  Save,
  TerminalSquare,
  TriangleAlert,
} from "lucide-react";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { commands, isDesktopShell, type DialogFilter } from "../../app/commands";
import { errorText } from "../../app/helpers";
import { languageNames, languages, normalizeLanguage, useI18n } from "../../app/i18n";
import { Badge, Button, Card, Field, IconButton, SectionHeader, Select, TextInput, Toggle, cn } from "../../app/kit";
import { appStore, useAppStore } from "../../app/store";
import { toast } from "../../app/toast";
import type { AppConfig, CaptureConfig, EngineTool, Theme } from "../../app/types";
import { useDraftText } from "../shared/draft-text";
import {
  accentColors,
  captureWith,
  createNowQueue,
  editsAfterSave,
  enginePathFromText,
  hiddenItemsAfter,
  isAdmin,
  maxWidthChoice,
  maxWidthFromChoice,
  menuVisibilityItems,
  passwordProblem,
  rebaseEdits,
  sameSettings,
  visibleSettingsTabs,
  withEngine,
  withEdit,
  withPaths,
  withTheme,
  type PendingEdits,
  type SettingsTabId,
} from "./logic";

const adopt = (config: AppConfig) => appStore.setState({ config });

function SettingsSection({
  title,
  description,
  badge,
  defaultOpen = false,
  children,
}: {
  title: ReactNode;
  description?: ReactNode;
  badge?: ReactNode;
  defaultOpen?: boolean;
  children?: ReactNode;
}) {
  const [open, setOpen] = useState(defaultOpen);
  return (
    <div className="rounded-2xl border border-border bg-surface">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex w-full items-center gap-2 px-4 py-3 text-left"
      >
        <ChevronDown size={16} aria-hidden className={cn("text-muted transition-transform", !open && "-rotate-90")} />
        <span className="text-sm font-semibold text-text">{title}</span>
        {badge}
      </button>
      {open ? (
        <div className="space-y-4 border-t border-border px-4 py-4">
          {description ? <p className="text-xs text-muted">{description}</p> : null}
          {children}
        </div>
      ) : null}
    </div>
  );
}

function EngineToolCard({ label, tool, missing }: { label: string; tool: EngineTool | null; missing: string }) {
  const { t } = useI18n();
  return (
    <div className="min-w-0 rounded-xl border border-border bg-surface-2/35 p-3">
      <div className="flex items-center justify-between gap-2">
        <span className="flex min-w-0 items-center gap-2 text-sm font-medium text-text">
          {tool ? (
            <CircleCheck size={16} aria-hidden className="shrink-0 text-emerald-400" />
          ) : (
            <CircleX size={16} aria-hidden className="shrink-0 text-red-400" />
          )}
          <span className="truncate">{label}</span>
        </span>
        {tool ? <Badge tone="success">{tool.version ?? "detected"}</Badge> : <Badge tone="danger">{t("missing")}</Badge>}
      </div>
      {tool ? (
        <div className="mt-2 space-y-0.5">
          <div className="truncate font-mono text-[10px] text-muted" title={tool.path}>
            {tool.path}
          </div>
          <div className="text-[10px] text-muted">source: {tool.source}</div>
        </div>
      ) : (
        <p className="mt-2 text-[11px] leading-snug text-red-400">{missing}</p>
      )}
    </div>
  );
}

/** A path box with a browse button; `trimmed` boxes store the trimmed text or null. */
function PathRow({
  label,
  value,
  placeholder,
  browseLabel,
  onChange,
  onBrowse,
  trimmed,
  hint,
  dimmed,
}: {
  label: string;
  value: string | null;
  placeholder?: string;
  browseLabel: string;
  onChange: (value: string | null) => void;
  onBrowse: () => void;
  trimmed: boolean;
  hint?: ReactNode;
  dimmed?: boolean;
}) {
  const draft = useDraftText(value, trimmed ? enginePathFromText : (text: string): string | null => text, (v) => v ?? "");
  const id = `settings-${label.replace(/\W+/g, "-").toLowerCase()}`;
  return (
    <Field label={label} hint={hint} htmlFor={id} className={cn(dimmed && "opacity-60")}>
      <div className="flex items-center gap-2">
        <TextInput
          id={id}
          className="min-w-0 flex-1 font-mono text-xs"
          placeholder={placeholder}
          value={draft.text}
          onChange={(e) => onChange(draft.typed(e.target.value))}
        />
        <IconButton label={browseLabel} icon={FolderOpen} onClick={onBrowse} className="border border-border" />
      </div>
    </Field>
  );
}

export default function SettingsView() {
  const { t, setLanguage } = useI18n();
  const config = useAppStore((s) => s.config);
  const engine = useAppStore((s) => s.engine);
  const engineLoading = useAppStore((s) => s.engineLoading);
  const consoleOpen = useAppStore((s) => s.consoleOpen);

  const [working, setWorking] = useState<AppConfig>(config);
  const pending = useRef<PendingEdits>({});
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);
  const [tab, setTab] = useState<SettingsTabId>("engine");
  const [logsDir, setLogsDir] = useState("");
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirm, setConfirm] = useState("");
  const [passwordBusy, setPasswordBusy] = useState(false);
  const enqueueNow = useMemo(() => createNowQueue(), []);

  // Every configuration change replaces the working copy, but the user's pending edits stay on top:
  // a configuration that lands just as a choice is made (a save's late "config-updated") must not
  // take it back. Adopting what the page already shows draws nothing.
  function adoptStored(stored: AppConfig) {
    const rebased = rebaseEdits(stored, pending.current);
    pending.current = rebased.pending;
    setWorking((w) => (sameSettings(w, rebased.working) ? w : rebased.working));
  }
  useEffect(() => adoptStored(config), [config]);

  useEffect(() => {
    let gone = false;
    commands.getLogsDir().then(
      (dir) => {
        if (!gone && typeof dir === "string") setLogsDir(dir);
      },
      () => undefined,
    );
    return () => {
      gone = true;
    };
  }, []);

  const admin = isAdmin(config);
  const tabs = visibleSettingsTabs(admin);

  function edit(nextCopy: AppConfig) {
    pending.current = withEdit(pending.current, working, nextCopy);
    setWorking(nextCopy);
    setDirty(true);
  }

  async function saveSettings() {
    setSaving(true);
    const sent = working;
    const ok = await appStore.saveConfig(sent);
    setSaving(false);
    if (ok) {
      // The save stored what it carried (as the native side normalised it); edits made meanwhile stay.
      pending.current = editsAfterSave(pending.current, sent);
      setDirty(Object.keys(pending.current).length > 0);
      adoptStored(appStore.getState().config);
      void appStore.refreshEngine();
    }
  }

  /** A switch stored at once: the stored configuration with only this field changed. */
  function storeNow(field: "askSaveLocation" | "openCapturePreviewInWindow", value: boolean) {
    setWorking((w) => ({ ...w, [field]: value }));
    if (!isDesktopShell()) return;
    void enqueueNow(async () => {
      const stored = appStore.getState().config;
      try {
        adopt(await commands.updateConfig({ ...stored, [field]: value }));
      } catch {
        setWorking((w) => ({ ...w, [field]: Boolean(appStore.getState().config[field]) }));
        toast.error("Could not save settings");
      }
    });
  }

  function storeCaptureNow<K extends keyof CaptureConfig>(key: K, value: CaptureConfig[K]) {
    const group = captureWith(working.capture, key, value);
    setWorking((w) => ({ ...w, capture: group }));
    if (!isDesktopShell()) return;
    void enqueueNow(async () => {
      const stored = appStore.getState().config;
      try {
        adopt(await commands.updateConfig({ ...stored, capture: group }));
      } catch {
        setWorking((w) => ({ ...w, capture: appStore.getState().config.capture }));
        toast.error("Could not save settings");
      }
    });
  }

  function setMenuVisible(id: string, visible: boolean) {
    const items = hiddenItemsAfter(appStore.getState().config.hiddenMenuItems, id, visible);
    setWorking((w) => ({ ...w, hiddenMenuItems: items }));
    if (!isDesktopShell()) return;
    commands.setHiddenMenuItems(items).then(adopt, () => toast.error("Could not save menu visibility"));
  }

  async function updatePassword() {
    const problem = passwordProblem(next, confirm);
    if (problem) {
      toast.error(problem);
      return;
    }
    setPasswordBusy(true);
    try {
      const hasPassword = config.adminPasswordHash !== "";
      adopt(await commands.changeAdminPassword(hasPassword ? current : "", next));
      setCurrent("");
      setNext("");
      setConfirm("");
      toast.success("Admin password updated");
    } catch (reason) {
      toast.error(errorText(reason));
    } finally {
      setPasswordBusy(false);
    }
  }

  async function browse(kind: "adb" | "scrcpy" | "screenshot" | "recording") {
    const file = kind === "adb" || kind === "scrcpy";
    const filters: DialogFilter[] | undefined = file ? [{ name: kind, extensions: ["exe", "bin", ""] }] : undefined;
    try {
      const path = await commands.openFileDialog({ multiple: false, directory: !file, filters });
      if (typeof path !== "string") return;
      if (kind === "adb") edit(withEngine(working, { adbPath: path }));
      else if (kind === "scrcpy") edit(withEngine(working, { scrcpyPath: path }));
      else if (kind === "screenshot") edit(withPaths(working, { screenshotDir: path }));
      else edit(withPaths(working, { recordingDir: path }));
    } catch (reason) {
      toast.error(errorText(reason));
    }
  }

  function reveal(path: string) {
    if (!path) return;
    commands.revealPath(path).catch((reason: unknown) => toast.error(errorText(reason)));
  }

  const saveButton = (
    <Button variant="primary" icon={Save} loading={saving} onClick={() => void saveSettings()}>
      {t("saveSettings")}
    </Button>
  );

  const askSaveLocation = working.askSaveLocation ?? false;
  const capture = working.capture ?? { format: "jpeg", quality: "balanced" };

  let section: ReactNode = null;
  if (tab === "engine") {
    section = (
      <div className="space-y-4">
        <Card className="space-y-4 p-4">
          <SectionHeader
            title="Engine"
            description="Velmaro prefers bundled binaries from bin/, pairs adb with scrcpy, and hides console windows."
            action={<Badge>{engine ? engine.platform : "detecting"}</Badge>}
          />
          <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-4">
            <EngineToolCard label="adb" tool={engine?.adb ?? null} missing="Put adb.exe next to scrcpy or configure a path below." />
            <EngineToolCard label="scrcpy" tool={engine?.scrcpy ?? null} missing="Bundled scrcpy was not found in bin/." />
            <EngineToolCard
              label="Launch binary"
              tool={engine?.scrcpySession ?? null}
              missing="scrcpy must be available to start sessions."
            />
            <div className="min-w-0 rounded-xl border border-border bg-surface-2/35 p-3">
              <div className="flex items-center gap-2 text-sm font-medium text-text">
                {engine?.server?.present ? (
                  <CircleCheck size={16} aria-hidden className="shrink-0 text-emerald-400" />
                ) : (
                  <CircleX size={16} aria-hidden className="shrink-0 text-red-400" />
                )}
                scrcpy-server
              </div>
              {engine?.server?.present ? (
                <div className="mt-2 truncate font-mono text-[10px] text-muted" title={engine.server?.path}>
                  {engine.server?.path}
                </div>
              ) : (
                <p className="mt-2 text-[11px] leading-snug text-red-400">
                  Missing. Download the server matching scrcpy and place it beside the binary.
                </p>
              )}
            </div>
          </div>
          <div className="grid gap-4 md:grid-cols-2">
            <PathRow
              label="Custom adb path"
              placeholder="Auto"
              browseLabel="Browse adb"
              trimmed
              value={working.engine.adbPath}
              onChange={(v) => edit(withEngine(working, { adbPath: v }))}
              onBrowse={() => void browse("adb")}
            />
            <PathRow
              label="Custom scrcpy path"
              placeholder="Auto"
              browseLabel="Browse scrcpy"
              trimmed
              value={working.engine.scrcpyPath}
              onChange={(v) => edit(withEngine(working, { scrcpyPath: v }))}
              onBrowse={() => void browse("scrcpy")}
            />
          </div>
          <div className="grid gap-3 md:grid-cols-2">
            <Toggle
              label="Prefer scrcpy-noconsole.exe"
              description="Use the console-free launcher when present; otherwise Velmaro starts scrcpy with a hidden console."
              checked={working.engine.preferNoconsole}
              onChange={(v) => edit(withEngine(working, { preferNoconsole: v }))}
            />
            <Toggle
              label="Stop adb server on exit"
              description="Off by default. Other tools may share the adb server, so only enable if you want a hard shutdown."
              checked={working.engine.killAdbOnExit}
              onChange={(v) => edit(withEngine(working, { killAdbOnExit: v }))}
            />
            <Toggle
              label="Auto-enable Wi-Fi ADB on USB connect"
              description="When a USB device becomes ready, Velmaro runs tcpip 5555 and connects over Wi-Fi once per connection. Unplug and re-plug to trigger it again."
              checked={working.autoEnableWifiOnUsb ?? true}
              onChange={(v) => edit({ ...working, autoEnableWifiOnUsb: v })}
            />
          </div>
        </Card>
        <SettingsSection title="Advanced engine flags" description="Applied to every new session. Some flags require scrcpy 5.x.">
          <div className="grid gap-4 md:grid-cols-3">
            <Field
              label="Hardware decoder"
              hint="Auto lets scrcpy choose. d3d11va Windows, vaapi Linux, videotoolbox macOS."
              htmlFor="settings-hwdec"
            >
              <Select
                id="settings-hwdec"
                value={working.engine.hwdec}
                onChange={(e) => edit(withEngine(working, { hwdec: e.target.value as AppConfig["engine"]["hwdec"] }))}
              >
                <option value="auto">Auto</option>
                <option value="disabled">Disabled (software)</option>
                <option value="d3d11va">D3D11VA</option>
                <option value="vaapi">VAAPI</option>
                <option value="videotoolbox">VideoToolbox</option>
              </Select>
            </Field>
            <Field label="Render driver" htmlFor="settings-renderer">
              <Select
                id="settings-renderer"
                value={working.engine.renderer}
                onChange={(e) =>
                  edit(withEngine(working, { renderer: e.target.value as AppConfig["engine"]["renderer"] }))
                }
              >
                <option value="auto">Auto</option>
                <option value="opengl">OpenGL</option>
                <option value="direct3d">Direct3D</option>
                <option value="metal">Metal</option>
                <option value="software">Software</option>
              </Select>
            </Field>
            <Field label="scrcpy verbosity" htmlFor="settings-verbosity">
              <Select
                id="settings-verbosity"
                value={working.engine.verbosity}
                onChange={(e) =>
                  edit(withEngine(working, { verbosity: e.target.value as AppConfig["engine"]["verbosity"] }))
                }
              >
                <option value="info">Info</option>
                <option value="debug">Debug</option>
                <option value="verbose">Verbose</option>
              </Select>
            </Field>
          </div>
        </SettingsSection>
      </div>
    );
  } else if (tab === "capture") {
    const fallbackHint = askSaveLocation ? t("askSaveLocationFallback") : undefined;
    section = (
      <Card className="space-y-4 p-4">
        <SectionHeader title="Storage" description="Screenshots from the toolbar and ADB recordings are stored here." />
        <div className="grid gap-3 md:grid-cols-2">
          <Toggle
            label={t("askSaveLocation")}
            description={t("askSaveLocationHint")}
            checked={askSaveLocation}
            onChange={(v) => storeNow("askSaveLocation", v)}
          />
          <Toggle
            label="Open capture in new window"
            description="When on, the toolbar Camera button captures the screen and shows it in a dedicated preview window with Save and Copy actions. When off, screenshots are saved straight to the screenshot folder."
            checked={working.openCapturePreviewInWindow ?? false}
            onChange={(v) => storeNow("openCapturePreviewInWindow", v)}
          />
        </div>
        <div className="grid gap-4 md:grid-cols-3">
          <Field label={t("captureFormat")} hint={t("captureFormatHint")} htmlFor="settings-capture-format">
            <Select
              id="settings-capture-format"
              value={capture.format}
              onChange={(e) => storeCaptureNow("format", e.target.value as CaptureConfig["format"])}
            >
              <option value="jpeg">JPEG (default, ~1/3 size)</option>
              <option value="webp">WebP</option>
              <option value="png">PNG (lossless)</option>
            </Select>
          </Field>
          <Field label={t("captureQuality")} hint={t("captureQualityHint")} htmlFor="settings-capture-quality">
            <Select
              id="settings-capture-quality"
              value={capture.quality}
              onChange={(e) => storeCaptureNow("quality", e.target.value as CaptureConfig["quality"])}
            >
              <option value="compact">Compact (~70%)</option>
              <option value="balanced">Balanced (~80%)</option>
              <option value="high">High (~90%)</option>
            </Select>
          </Field>
          <Field label={t("captureMaxWidth")} hint={t("captureMaxWidthHint")} htmlFor="settings-capture-width">
            <Select
              id="settings-capture-width"
              value={maxWidthChoice(capture.maxWidth)}
              onChange={(e) => storeCaptureNow("maxWidth", maxWidthFromChoice(e.target.value))}
            >
              {maxWidthChoice(capture.maxWidth) === "" ? <option value="" disabled hidden /> : null}
              <option value="native">Native resolution (no scaling)</option>
              <option value="1280">Cap at 1280 px wide</option>
              <option value="1920">Cap at 1920 px wide</option>
              <option value="2560">Cap at 2560 px wide</option>
            </Select>
          </Field>
        </div>
        <div className="grid gap-4 md:grid-cols-2">
          <PathRow
            label="Screenshot folder"
            browseLabel="Browse screenshots folder"
            trimmed={false}
            dimmed={askSaveLocation}
            hint={fallbackHint}
            value={working.paths.screenshotDir}
            onChange={(v) => edit(withPaths(working, { screenshotDir: v ?? "" }))}
            onBrowse={() => void browse("screenshot")}
          />
          <PathRow
            label="Recording folder"
            browseLabel="Browse recordings folder"
            trimmed={false}
            dimmed={askSaveLocation}
            hint={fallbackHint}
            value={working.paths.recordingDir}
            onChange={(v) => edit(withPaths(working, { recordingDir: v ?? "" }))}
            onBrowse={() => void browse("recording")}
          />
        </div>
        <div className="flex flex-wrap gap-2">
          <Button icon={FolderOpen} onClick={() => reveal(working.paths.screenshotDir)}>
            Screenshots
          </Button>
          <Button icon={FolderOpen} onClick={() => reveal(working.paths.recordingDir)}>
            Recordings
          </Button>
        </div>
      </Card>
    );
  } else if (tab === "appearance") {
    const accent = working.accent ?? "default";
    section = (
      <Card className="space-y-4 p-4">
        <SectionHeader title={t("appearance")} description={t("appearanceHint")} />
        <div className="grid gap-4 md:grid-cols-2">
          <Field label={t("theme")} hint={t("themeHint")} htmlFor="settings-theme">
            <Select id="settings-theme" value={working.theme} onChange={(e) => edit(withTheme(working, e.target.value as Theme))}>
              <option value="light">{t("light")}</option>
              <option value="medium">{t("medium")}</option>
              <option value="dark">{t("dark")}</option>
              <option value="system">{t("system")}</option>
            </Select>
          </Field>
          <Field label={t("language")} htmlFor="settings-language">
            <Select
              id="settings-language"
              value={normalizeLanguage(working.language ?? "en")}
              onChange={(e) => {
                const code = normalizeLanguage(e.target.value);
                setLanguage(code);
                edit({ ...working, language: code });
              }}
            >
              {languages.map((l) => (
                <option key={l.code} value={l.code}>
                  {languageNames[l.code]}
                </option>
              ))}
            </Select>
          </Field>
        </div>
        <Field label={t("accentColor")}>
          <div className="flex flex-wrap items-center gap-3">
            {accentColors.map((c) => (
              <button
                key={c.id}
                type="button"
                title={c.label}
                aria-label={c.label}
                aria-pressed={accent === c.id}
                onClick={() => edit({ ...working, accent: c.id })}
                className={cn(
                  "h-6 w-6 rounded-full transition",
                  accent === c.id ? "ring-2 ring-text ring-offset-2 ring-offset-surface" : "opacity-80 hover:opacity-100",
                )}
                style={{ background: c.color }}
              />
            ))}
            <Button size="sm" variant="ghost" icon={RefreshCw} onClick={() => edit({ ...working, accent: "default" })}>
              {t("reset")}
            </Button>
          </div>
        </Field>
      </Card>
    );
  } else if (tab === "access" && admin) {
    const hidden = new Set(working.hiddenMenuItems ?? []);
    const hasPassword = config.adminPasswordHash !== "";
    section = (
      <div className="space-y-4">
        <Card className="space-y-4 p-4">
          <SectionHeader
            title={t("userModeMenuVisibility")}
            description={t("userModeMenuVisibilityHint")}
            action={<Badge tone={admin ? "success" : "neutral"}>{admin ? t("adminMode") : t("userMode")}</Badge>}
          />
          <div className="grid gap-3 md:grid-cols-2">
            {menuVisibilityItems.map((item) => (
              <Toggle
                key={item.id}
                label={item.label}
                description={item.description}
                checked={!hidden.has(item.id)}
                onChange={(visible) => setMenuVisible(item.id, visible)}
              />
            ))}
          </div>
        </Card>
        <SettingsSection title="Change admin password">
          <div className="grid gap-4 md:grid-cols-3" data-testid="admin-password">
            {hasPassword ? (
              <Field label="Current password" htmlFor="settings-current-password">
                <TextInput
                  id="settings-current-password"
                  type="password"
                  autoComplete="current-password"
                  placeholder="Current admin password"
                  value={current}
                  onChange={(e) => setCurrent(e.target.value)}
                />
              </Field>
            ) : (
              <p className="text-xs leading-relaxed text-muted md:col-span-3">
                No password set — any password unlocks Admin. Set one below to protect the mode switch.
              </p>
            )}
            <Field label="New password" htmlFor="settings-new-password">
              <TextInput
                id="settings-new-password"
                type="password"
                autoComplete="new-password"
                placeholder="New admin password"
                value={next}
                onChange={(e) => setNext(e.target.value)}
              />
            </Field>
            <Field label="Confirm new password" htmlFor="settings-confirm-password">
              <TextInput
                id="settings-confirm-password"
                type="password"
                autoComplete="new-password"
                placeholder="Repeat new password"
                value={confirm}
                onChange={(e) => setConfirm(e.target.value)}
              />
            </Field>
          </div>
          <Button loading={passwordBusy} onClick={() => void updatePassword()}>
            Update password
          </Button>
        </SettingsSection>
      </div>
    );
  } else if (tab === "logs") {
    section = (
      <Card className="space-y-4 p-4">
        <SectionHeader title="Logs" description="Engine console and per-session scrcpy output." />
        <Toggle
          label="Show engine console"
          description="Streams adb commands, scrcpy output and session logs at the bottom of the window."
          checked={consoleOpen}
          onChange={(open) => appStore.setConsoleOpen(open)}
        />
        <div className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-border bg-surface-2/35 px-3 py-2.5">
          <div className="flex min-w-0 items-center gap-3">
            <TerminalSquare size={18} aria-hidden className="shrink-0 text-muted" />
            <div className="min-w-0">
              <div className="text-sm font-medium text-text">Session logs</div>
              <div className="text-[11px] text-muted">scrcpy stdout/stderr is written to per-session files.</div>
            </div>
          </div>
          <Button icon={ExternalLink} onClick={() => reveal(logsDir)}>
            Open folder
          </Button>
        </div>
      </Card>
    );
  }

  return (
    <div data-testid="settings-view" className="mx-auto max-w-6xl space-y-4">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="text-xl font-semibold tracking-tight text-text">{t("navSettings")}</h1>
          <p className="mt-0.5 text-xs text-muted">
            Engine binaries, rendering, storage and appearance. Config is stored per user.
          </p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          {dirty ? <Badge tone="warning">Unsaved changes</Badge> : null}
          <Button icon={RefreshCw} loading={engineLoading} onClick={() => void appStore.refreshEngine()}>
            Detect engine
          </Button>
          {saveButton}
        </div>
      </div>

      {engine && engine.warnings.length > 0 ? (
        <div className="rounded-2xl border border-amber-500/30 bg-amber-500/10 px-4 py-3 text-amber-300">
          <div className="flex items-center gap-2 text-sm font-semibold">
            <TriangleAlert size={16} aria-hidden />
            {t("engineWarningsTitle")}
          </div>
          <ul className="mt-1.5 space-y-0.5 text-xs">
            {engine.warnings.map((w, i) => (
              <li key={i} className="break-words">
                {w}
              </li>
            ))}
          </ul>
        </div>
      ) : null}

      <div role="tablist" aria-label="Settings sections" className="flex flex-wrap gap-1 rounded-2xl border border-border bg-surface p-1">
        {tabs.map((item) => (
          <button
            key={item.id}
            type="button"
            role="tab"
            data-tab={item.id}
            aria-selected={tab === item.id}
            onClick={() => setTab(item.id)}
            className={cn(
              "rounded-xl px-3.5 py-2 text-sm font-medium transition",
              tab === item.id ? "bg-accent-soft text-text ring-1 ring-accent/40 ring-inset" : "text-muted hover:text-text",
            )}
          >
            {item.labelKey ? t(item.labelKey) : item.label}
          </button>
        ))}
      </div>

      {section}

      <Card className="flex flex-wrap items-center justify-between gap-3 p-4">
        <div className="flex items-center gap-3 text-xs text-muted">
          <Monitor size={18} aria-hidden className="shrink-0" />
          Settings apply to new sessions. Restart a running session to pick up engine changes.
        </div>
        {saveButton}
      </Card>
    </div>
  );
}
