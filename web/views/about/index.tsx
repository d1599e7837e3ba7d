import { ExternalLink, Globe, HardDrive, Info, Mail, ShieldCheck } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { APP_VERSION_FALLBACK, commands, isDesktopShell } from "../../app/commands";
import { isReady, pluralize } from "../../app/helpers";
import { useI18n } from "../../app/i18n";
import { AppLogo, Badge, Button, Card, cn } from "../../app/kit";
import { useAppStore } from "../../app/store";
import { toast } from "../../app/toast";
import { MAKER_NAME, MAKER_SUPPORT_EMAIL, MAKER_WEBSITE_DOMAIN, makerLinks, openMakerLink } from "../shared/maker-links";

const rowLook = "flex w-full items-center justify-between gap-3 rounded-xl border border-border bg-surface-2/25 px-3 py-2 text-xs";

function Row({ icon, text, right, onClick }: { icon: ReactNode; text: ReactNode; right?: ReactNode; onClick?: () => void }) {
  const inner = (
    <>
      <span className="flex min-w-0 items-center gap-2 text-text">
        {icon}
        <span className="truncate">{text}</span>
      </span>
      {right}
    </>
  );
  return onClick ? (
    <button type="button" onClick={onClick} className={cn(rowLook, "text-left transition hover:border-accent")}>
      {inner}
    </button>
  ) : (
    <div className={rowLook}>{inner}</div>
  );
}

export default function AboutView() {
  const { t } = useI18n();
  const devices = useAppStore((s) => s.devices);
  const platform = useAppStore((s) => s.engine?.platform);
  const [configPath, setConfigPath] = useState("");
  const [version, setVersion] = useState(APP_VERSION_FALLBACK);

  function readPath(): void {
    commands.getConfigPath().then(
      (path) => setConfigPath(typeof path === "string" ? path : ""),
      () => undefined,
    );
  }

  useEffect(() => {
    let gone = false;
    readPath();
    void commands.appVersion().then((v) => {
      if (!gone) setVersion(v);
    });
    return () => {
      gone = true;
    };
  }, []);

  function reveal() {
    if (!configPath || !isDesktopShell()) return;
    commands.revealPath(configPath).catch(() => toast.error("Could not reveal the path"));
  }

  const ready = devices.filter(isReady).length;

  return (
    <div data-testid="about-view" className="mx-auto max-w-[42rem]">
      <Card className="space-y-3 p-4">
        <div className="flex items-center gap-3">
          <AppLogo size={30} />
          <div className="min-w-0 flex-1">
            <div className="truncate text-sm font-semibold text-text">Velmaro</div>
            <div className="truncate text-[10px] text-muted">{MAKER_NAME}</div>
          </div>
          <span data-testid="about-version">
            <Badge tone="accent">v{version}</Badge>
          </span>
        </div>
        <p className="text-[11px] text-muted">
          About & config — portable per-user configuration; nothing is written next to the app bundle.
        </p>
        <div className="space-y-2">
          <Row
            icon={<Globe size={14} aria-hidden className="shrink-0 text-accent-text" />}
            text="Website"
            right={<span className="font-mono text-[10px] text-muted">{MAKER_WEBSITE_DOMAIN}</span>}
            onClick={() => void openMakerLink(makerLinks.website, t)}
          />
          <Row
            icon={<Mail size={14} aria-hidden className="shrink-0 text-accent-text" />}
            text="Support"
            right={<span className="truncate font-mono text-[10px] text-muted">{MAKER_SUPPORT_EMAIL}</span>}
            onClick={() => void openMakerLink(makerLinks.email, t)}
          />
          <Row
            icon={<HardDrive size={14} aria-hidden className="shrink-0 text-muted" />}
            text={<span data-testid="about-devices">{pluralize(ready, "device")} ready</span>}
            right={<Badge>{platform ?? "unknown"}</Badge>}
          />
          <div className="space-y-2 rounded-xl border border-border bg-surface-2/25 px-3 py-2">
            <div className="text-[10px] font-semibold tracking-wider text-muted uppercase">Config file</div>
            <div data-testid="about-config-path" className="font-mono text-[10px] break-all text-text">
              {configPath || "Unavailable"}
            </div>
            <div className="flex gap-2">
              <Button size="sm" icon={ExternalLink} onClick={reveal}>
                Reveal
              </Button>
              <Button
                size="sm"
                variant="ghost"
                onClick={() => {
                  readPath();
                  toast.success("Paths refreshed");
                }}
              >
                Refresh paths
              </Button>
            </div>
          </div>
          <div className="flex gap-2 rounded-xl border border-border bg-surface-2/25 px-3 py-2 text-[11px] leading-relaxed text-muted">
            <ShieldCheck size={14} aria-hidden className="mt-0.5 shrink-0" />
            <p>
              adb is shared with other tools. Velmaro only kills the adb server on exit if you explicitly enable that
              option. Environment paths such as <code className="font-mono">SCRCPY_SERVER_PATH</code> override bundled
              detection.
            </p>
          </div>
          <div className="flex gap-2 rounded-xl border border-border bg-surface-2/25 px-3 py-2 text-[11px] leading-relaxed text-muted">
            <Info size={14} aria-hidden className="mt-0.5 shrink-0" />
            <p>
              Keymapping and input relay are implemented in-app: Velmaro captures your PC input and injects it through
              adb. This keeps scrcpy stock and works with any scrcpy 3.x–5.x build.
            </p>
          </div>
        </div>
      </Card>
    </div>
  );
}
