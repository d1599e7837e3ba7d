import { Heart } from "lucide-react";
import { useEffect, useState } from "react";
import { APP_VERSION_FALLBACK, commands } from "../../app/commands";
import { engineToolsReady } from "../../app/engine-summary";
import { useI18n } from "../../app/i18n";
import { isReady } from "../../app/helpers";
import { AppLogo, cn } from "../../app/kit";
import { visibleNavItems, type NavItem } from "../../app/navigation";
import { appStore, useAppStore } from "../../app/store";
import type { WorkspaceStyle } from "../../app/types";

function useAppVersion(): string {
  const [version, setVersion] = useState(APP_VERSION_FALLBACK);
  useEffect(() => {
    let gone = false;
    void commands.appVersion().then((v) => {
      if (!gone) setVersion(v);
    });
    return () => {
      gone = true;
    };
  }, []);
  return version;
}

function NavButton({ item, compact, count }: { item: NavItem; compact: boolean; count: number | null }) {
  const { t } = useI18n();
  const view = useAppStore((s) => s.view);
  const current = view === item.id;
  const Icon = item.icon;
  const label = t(item.labelKey);
  return (
    <button
      type="button"
      data-nav={item.id}
      aria-label={compact ? label : undefined}
      aria-current={current ? "page" : undefined}
      onClick={() => appStore.setView(item.id)}
      className={cn(
        "group relative flex h-10 w-full items-center gap-3 rounded-xl px-3 text-sm transition",
        compact && "justify-center px-0",
        current
          ? "bg-accent-soft font-medium text-text"
          : "text-muted hover:bg-surface-2 hover:text-text",
      )}
    >
      {current ? <span aria-hidden className="absolute inset-y-2 start-0 w-0.5 rounded-full bg-accent" /> : null}
      <Icon size={18} aria-hidden className={cn("shrink-0", current && "text-accent-text")} />
      {compact ? (
        <span
          role="tooltip"
          className="pointer-events-none absolute start-full z-40 ms-2 rounded-lg border border-border bg-surface px-2 py-1 text-xs whitespace-nowrap text-text opacity-0 shadow-lg transition-opacity group-hover:opacity-100 group-focus-visible:opacity-100"
        >
          {label}
        </span>
      ) : (
        <>
          <span className="min-w-0 flex-1 truncate text-start">{label}</span>
          {count !== null && count > 0 ? (
            <span
              className={cn(
                "rounded-full px-1.5 py-0.5 text-[10px] leading-none font-medium",
                item.id === "batch" ? "bg-accent-soft text-accent-text" : current ? "bg-white/5 text-text" : "bg-white/5 text-muted",
              )}
            >
              {count}
            </span>
          ) : null}
        </>
      )}
    </button>
  );
}

export function Sidebar() {
  const { t } = useI18n();
  const config = useAppStore((s) => s.config);
  const viewMode = useAppStore((s) => s.viewMode);
  const view = useAppStore((s) => s.view);
  const devices = useAppStore((s) => s.devices);
  const sessions = useAppStore((s) => s.sessions);
  const engine = useAppStore((s) => s.engine);
  const workspaceStyle = useAppStore((s) => s.workspaceStyle);
  const version = useAppVersion();

  const compact = viewMode === "compact";
  const visible = visibleNavItems(config);
  const support = visible.find((item) => item.id === "support");
  const readyCount = devices.filter(isReady).length;
  const engineReady = engineToolsReady(engine);
  const readiness = t(engineReady ? "engineReady" : "engineNeedsAttention");
  const supportText = `${t("supportDevelopment")} · ${t("supportDevelopmentSubtitle")}`;
  const styles: Array<{ id: WorkspaceStyle; key: string }> = [
    { id: "simple", key: "simpleView" },
    { id: "advance", key: "advanceView" },
  ];

  return (
    <aside
      data-testid="sidebar"
      className={cn(
        "shrink-0 flex-col border-e border-border bg-surface",
        compact ? "flex w-14 items-stretch px-1.5 py-3" : "hidden w-60 px-3 py-4 md:flex",
      )}
    >
      <div className={cn("mb-4 flex items-center gap-2.5", compact ? "justify-center" : "px-1")}>
        <AppLogo size={compact ? 26 : 38} />
        {compact ? null : (
          <div className="min-w-0">
            <div className="text-base leading-tight font-bold text-text">Velmaro</div>
            <div className="text-[10px] tracking-[0.16em] text-muted uppercase">{t("androidWorkspace")}</div>
          </div>
        )}
      </div>

      <nav aria-label="Navigation" className="flex flex-col gap-1">
        {visible
          .filter((item) => item.id !== "support")
          .map((item) => (
            <NavButton
              key={item.id}
              item={item}
              compact={compact}
              count={item.id === "devices" ? readyCount : item.id === "batch" ? sessions.length : null}
            />
          ))}
      </nav>

      <div className="mt-auto flex flex-col gap-3 pt-4">
        {support ? (
          <div className="border-t border-border pt-3">
            {compact ? null : (
              <div className="mb-1.5 px-1 text-[9px] tracking-widest text-muted uppercase">Kestrane Labs</div>
            )}
            <button
              type="button"
              data-nav="support"
              title={supportText}
              aria-label={compact ? supportText : undefined}
              aria-current={view === "support" ? "page" : undefined}
              onClick={() => appStore.setView("support")}
              className={cn(
                "relative flex w-full items-center gap-2.5 rounded-xl p-1.5 text-start transition",
                compact && "justify-center",
                view === "support" ? "bg-[#ef4444]/10" : "hover:bg-surface-2",
              )}
            >
              {view === "support" ? (
                <span aria-hidden className="absolute inset-y-2 start-0 w-0.5 rounded-full bg-[#ef4444]" />
              ) : null}
              <span
                className={cn(
                  "flex h-8 w-8 shrink-0 items-center justify-center rounded-lg text-[#ef4444]",
                  view === "support" ? "bg-[#ef4444]/15" : "bg-[#ef4444]/10",
                )}
              >
                <Heart size={16} aria-hidden />
              </span>
              {compact ? null : (
                <span className="min-w-0">
                  <span className="block truncate text-sm font-medium text-text">{t("supportDevelopment")}</span>
                  <span className="block truncate text-[11px] text-muted">{t("supportDevelopmentSubtitle")}</span>
                </span>
              )}
            </button>
          </div>
        ) : null}

        <div
          role="group"
          aria-label={t("workspaceStyle")}
          className={cn("flex gap-1 rounded-xl bg-black/5 dark:bg-black/15 medium:bg-black/15 p-1", compact && "flex-col")}
        >
          {styles.map((style) => (
            <button
              key={style.id}
              type="button"
              aria-pressed={workspaceStyle === style.id}
              aria-label={t(style.key)}
              title={t(style.key)}
              onClick={() => void appStore.setWorkspaceStyle(style.id)}
              className={cn(
                "flex h-7 flex-1 items-center justify-center rounded-lg text-[11px] font-medium transition",
                workspaceStyle === style.id ? "bg-surface text-text shadow-sm" : "text-muted",
              )}
            >
              <span className={cn(compact ? "hidden" : "hidden sm:inline")}>{t(style.key)}</span>
              <span aria-hidden className={cn(compact ? "inline" : "sm:hidden")}>
                {t(style.key).slice(0, 1)}
              </span>
            </button>
          ))}
        </div>

        <button
          type="button"
          data-testid="engine-card"
          onClick={() => appStore.setView("settings")}
          title={
            compact ? `${readiness} · scrcpy ${engine?.scrcpy?.version ?? "?"}` : undefined
          }
          aria-label={compact ? readiness : undefined}
          className={cn(
            "rounded-xl border border-border bg-surface-2/40 p-2.5 text-start transition hover:border-accent/40",
            compact && "flex justify-center p-2",
          )}
        >
          <div className="flex items-center gap-2">
            <span
              aria-hidden
              className={cn("h-2 w-2 shrink-0 rounded-full", engineReady ? "bg-emerald-400" : "bg-amber-400")}
            />
            {compact ? null : <span className="text-xs font-medium text-text">{readiness}</span>}
          </div>
          {compact ? null : (
            <dl className="mt-1.5 space-y-0.5 text-[11px] text-muted">
              <div className="flex justify-between gap-2">
                <dt>scrcpy</dt>
                <dd className="truncate font-mono">{engine?.scrcpy?.version ?? "—"}</dd>
              </div>
              <div className="flex justify-between gap-2">
                <dt>adb</dt>
                <dd className="truncate font-mono">{engine?.adb?.version ?? "—"}</dd>
              </div>
              <div className="flex justify-between gap-2">
                <dt>server</dt>
                <dd className={engine?.server?.present ? "text-emerald-300" : "text-amber-300"}>
                  {t(engine?.server?.present ? "present" : "missing")}
                </dd>
              </div>
            </dl>
          )}
        </button>

        {compact ? null : (
          <p className="px-1 text-[10px] text-muted">Velmaro {version} · Kestrane Labs Ltd</p>
        )}
      </div>
    </aside>
  );
}
