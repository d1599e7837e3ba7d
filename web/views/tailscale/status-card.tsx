import { useI18n } from "../../app/i18n";
import { Badge, Card, Spinner } from "../../app/kit";
import type { TailscaleStatus } from "../../app/types";

/** The amber banner: not installed (also before the first reply), or installed but not running. */
export function StatusBanner({ status }: { status: TailscaleStatus | null }) {
  const { t } = useI18n();
  if (status?.installed && status.running) return null;
  const text = status?.installed ? t("tsNotRunning") : t("tsNotInstalled");
  return (
    <Card role="status" className="border-amber-500/30 bg-amber-500/10 px-4 py-3 text-sm text-amber-200">
      {text}
    </Card>
  );
}

export function StatusCard({
  status,
  loading,
  refreshing,
}: {
  status: TailscaleStatus | null;
  loading: boolean;
  refreshing: boolean;
}) {
  const { t } = useI18n();
  return (
    <Card className="p-4">
      <h3 className="mb-3 text-sm font-semibold text-text">{t("tsStatusTitle")}</h3>
      {!status && loading ? (
        <Spinner />
      ) : status ? (
        <div className="flex flex-wrap items-center gap-2">
          <Badge tone={status.installed ? "success" : "warning"}>{t("tsInstalled")}</Badge>
          {status.running ? <Badge tone="success">{t("tsRunning")}</Badge> : <Badge>{t("tsStopped")}</Badge>}
          <Badge tone="info">
            {t("tsBackendState")}: {status.backendState || "—"}
          </Badge>
          {status.selfIp ? (
            <Badge tone="accent">
              {t("tsSelfIp")}: {status.selfHostName ? `${status.selfHostName} · ` : ""}
              {status.selfIp}
            </Badge>
          ) : null}
          {refreshing ? <Spinner /> : null}
        </div>
      ) : (
        <p className="text-xs text-muted">{t("tsNotInstalled")}</p>
      )}
    </Card>
  );
}
