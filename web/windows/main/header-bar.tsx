import {
  ChevronRight,
  Contrast,
  Columns2,
  Globe,
  MonitorSmartphone,
  Moon,
  RefreshCw,
  Rows3,
  Settings,
  ShieldCheck,
  Sun,
  Terminal,
} from "lucide-react";
import { useState, type FormEvent } from "react";
import { commands } from "../../app/commands";
import { engineFullyReady } from "../../app/engine-summary";
import { errorText, isReady } from "../../app/helpers";
import { languages, normalizeLanguage, useI18n } from "../../app/i18n";
import { AppLogo, Button, IconButton, Modal, Select, TextInput, cn } from "../../app/kit";
import { navItemFor, visibleNavItems } from "../../app/navigation";
import { appStore, useAppStore } from "../../app/store";
import { nextTheme } from "../../app/theme";
import { toast } from "../../app/toast";
import type { ViewMode } from "../../app/types";
import { FileOpIndicator } from "./file-op-indicator";

function DeviceCount({ compact }: { compact: boolean }) {
  const { t } = useI18n();
  const count = useAppStore((s) => s.devices.filter(isReady).length);
  const text = count > 0 ? t("deviceCount", { count }) : t("noDevices");
  return (
    <span
      title={text}
      data-testid="device-count"
      className={cn(
        "items-center gap-1.5 rounded-full border border-border px-2.5 py-1 text-[11px] text-muted",
        compact ? "inline-flex" : "hidden lg:inline-flex",
      )}
    >
      <MonitorSmartphone size={14} aria-hidden />
      {compact ? count : text}
    </span>
  );
}

function EngineBadge() {
  const engine = useAppStore((s) => s.engine);
  const view = useAppStore((s) => s.view);
  const ready = engineFullyReady(engine);
  return (
    <button
      type="button"
      data-testid="engine-badge"
      data-ready={ready}
      onClick={() => appStore.setView("settings")}
      className={cn(
        "hidden items-center gap-1.5 rounded-full px-2.5 py-1 text-[11px] font-medium sm:inline-flex",
        ready ? "bg-emerald-500/10 text-emerald-300" : "bg-amber-500/10 text-amber-300",
        view === "settings" && "ring-1 ring-accent",
      )}
    >
      <span aria-hidden className={cn("h-1.5 w-1.5 rounded-full", ready ? "bg-emerald-400" : "bg-amber-400")} />
      Engine
      <span className="font-mono">scrcpy {engine?.scrcpy?.version ?? "?"}</span>
      <ChevronRight size={12} aria-hidden className="rtl:rotate-180" />
    </button>
  );
}

function RefreshButton() {
  const { t } = useI18n();
  const [busy, setBusy] = useState(false);
  async function refresh() {
    setBusy(true);
    try {
      await Promise.all([appStore.refreshDevices(), appStore.discoverDevices()]);
    } finally {
      setBusy(false);
    }
  }
  return (
    <Button
      variant="ghost"
      size="icon"
      aria-label={t("refresh")}
      title={t("refresh")}
      disabled={!commands.isDesktopShell()}
      loading={busy}
      onClick={() => void refresh()}
    >
      {busy ? null : <RefreshCw size={16} aria-hidden />}
    </Button>
  );
}

function ViewModeSwitch() {
  const { t } = useI18n();
  const viewMode = useAppStore((s) => s.viewMode);
  const modes: Array<{ id: ViewMode; key: string; icon: typeof Rows3 }> = [
    { id: "compact", key: "compactView", icon: Rows3 },
    { id: "full", key: "fullView", icon: Columns2 },
  ];
  return (
    <div role="group" aria-label={t("viewMode")} className="flex gap-0.5 rounded-xl bg-black/5 dark:bg-black/15 medium:bg-black/15 p-0.5">
      {modes.map(({ id, key, icon: Icon }) => (
        <button
          key={id}
          type="button"
          aria-pressed={viewMode === id}
          title={t(key)}
          aria-label={t(key)}
          onClick={() => void appStore.setViewMode(id)}
          className={cn(
            "inline-flex h-7 items-center gap-1 rounded-lg px-2 text-[11px] font-medium transition",
            viewMode === id ? "bg-surface text-text shadow-sm" : "text-muted",
          )}
        >
          <Icon size={14} aria-hidden />
          <span className="hidden sm:inline">{t(key)}</span>
        </button>
      ))}
    </div>
  );
}

function LanguageSelect() {
  const { t, language, setLanguage } = useI18n();
  return (
    <label className="relative inline-flex items-center gap-1 text-muted">
      <Globe size={14} aria-hidden className="hidden sm:inline" />
      <Select
        aria-label={t("language")}
        title={t("language")}
        value={language}
        onChange={(e) => setLanguage(normalizeLanguage(e.target.value))}
        className="h-8 w-auto rounded-lg py-0 ps-2 pe-7 text-xs"
      >
        {languages.map((l) => (
          <option key={l.code} value={l.code}>
            {l.name}
          </option>
        ))}
      </Select>
    </label>
  );
}

function ThemeSwitch() {
  const { t } = useI18n();
  const theme = useAppStore((s) => s.config.theme);
  const next = nextTheme(theme);
  const icon = next === "dark" ? Moon : next === "medium" ? Contrast : Sun;
  return (
    <IconButton
      data-testid="theme-switch"
      label={t("switchThemeTo", { theme: t(next) })}
      icon={icon}
      onClick={() => void appStore.setTheme(next)}
    />
  );
}

function ModeSwitch() {
  const { t } = useI18n();
  const mode = useAppStore((s) => s.config.mode) ?? "user";
  const [open, setOpen] = useState(false);
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const label = t(mode === "admin" ? "adminMode" : "userMode");

  function show() {
    setPassword("");
    setError(null);
    setOpen(true);
  }

  async function unlock(event?: FormEvent) {
    event?.preventDefault();
    if (checking) return;
    setError(null);
    setChecking(true);
    try {
      const ok = await commands.verifyAdminPassword(password);
      if (ok === true) {
        await appStore.setMode("admin");
        setPassword("");
        setOpen(false);
        toast.success(t("adminModeEnabled"));
      } else {
        setError(t("wrongAdminPassword"));
      }
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      setChecking(false);
    }
  }

  return (
    <>
      <button
        type="button"
        data-testid="mode-switch"
        title={label}
        onClick={show}
        className={cn(
          "hidden h-8 items-center gap-1.5 rounded-lg border px-2 text-[11px] font-medium sm:inline-flex",
          mode === "admin"
            ? "border-emerald-500/30 bg-emerald-500/10 text-emerald-300"
            : "border-border bg-white/5 text-muted",
        )}
      >
        <ShieldCheck size={14} aria-hidden />
        {label}
      </button>
      <Modal
        open={open}
        onClose={() => setOpen(false)}
        title={t("adminPasswordRequired")}
        description={t("adminPasswordHint")}
        width="max-w-sm"
        footer={
          <>
            <Button variant="ghost" onClick={() => setOpen(false)}>
              {t("cancel")}
            </Button>
            <Button variant="primary" loading={checking} onClick={() => void unlock()}>
              {t("unlockAdmin")}
            </Button>
          </>
        }
      >
        <form onSubmit={(e) => void unlock(e)}>
          <TextInput
            type="password"
            autoFocus
            aria-label={t("adminPassword")}
            placeholder={t("adminPasswordPlaceholder")}
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          {error ? <p className="mt-2 text-xs text-red-300">{error}</p> : null}
        </form>
      </Modal>
    </>
  );
}

export function HeaderBar() {
  const { t } = useI18n();
  const view = useAppStore((s) => s.view);
  const viewMode = useAppStore((s) => s.viewMode);
  const consoleOpen = useAppStore((s) => s.consoleOpen);
  const config = useAppStore((s) => s.config);
  const compact = viewMode === "compact";
  const item = navItemFor(view);
  const iconRow = visibleNavItems(config).filter((entry) => entry.id !== view && entry.id !== "settings");

  return (
    <header
      data-testid="header-bar"
      className={cn(
        "flex h-12 shrink-0 items-center gap-2 border-b border-border bg-surface",
        compact ? "px-2" : "px-3 lg:px-4",
      )}
    >
      <div className="flex min-w-0 flex-1 items-center gap-2">
        {compact ? null : <AppLogo size={20} className="md:hidden" />}
        {/* The hint has a line of its own under the title, so the controls on the right never cut it off. */}
        <div className="min-w-0">
          <h1 data-testid="view-title" className="truncate text-sm leading-tight font-semibold text-text">
            {t(item.labelKey)}
          </h1>
          {compact ? null : (
            <p
              data-testid="view-hint"
              title={t(item.hintKey)}
              className="hidden truncate text-[11px] leading-tight text-muted md:block"
            >
              {t(item.hintKey)}
            </p>
          )}
        </div>
        {compact ? null : (
          <nav aria-label="Views" className="flex items-center gap-0.5 md:hidden">
            {iconRow.map((entry) => {
              const Icon = entry.icon;
              return (
                <button
                  key={entry.id}
                  type="button"
                  aria-label={t(entry.labelKey)}
                  title={t(entry.labelKey)}
                  onClick={() => appStore.setView(entry.id)}
                  className="inline-flex h-7 w-7 items-center justify-center rounded-lg text-muted hover:bg-surface-2 hover:text-text"
                >
                  <Icon size={15} aria-hidden />
                </button>
              );
            })}
          </nav>
        )}
      </div>
      <div className="flex shrink-0 items-center gap-1.5">
        <DeviceCount compact={compact} />
        <FileOpIndicator />
        <EngineBadge />
        <RefreshButton />
        <Button
          size="sm"
          variant={consoleOpen ? "secondary" : "ghost"}
          icon={Terminal}
          aria-label={t("openConsole")}
          aria-pressed={consoleOpen}
          onClick={() => appStore.setConsoleOpen(!consoleOpen)}
        >
          <span className="hidden sm:inline">{t("openConsole")}</span>
        </Button>
        <ViewModeSwitch />
        <LanguageSelect />
        <ThemeSwitch />
        <ModeSwitch />
        <IconButton label={t("navSettings")} icon={Settings} onClick={() => appStore.setView("settings")} />
      </div>
    </header>
  );
}
