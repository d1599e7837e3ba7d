import { MonitorSmartphone, Play, RefreshCw, Smartphone, Wifi } from "lucide-react";
import { memo, useMemo, useState } from "react";
import {
  connectionLabel,
  deviceDisplayName,
  hardwareSerialText,
  isReady,
  stateLabel,
  stateTone,
  type BadgeTone,
} from "../../app/helpers";
import { useI18n } from "../../app/i18n";
import { Badge, Button, EmptyState, cn } from "../../app/kit";
import { appStore, useAppStore } from "../../app/store";
import type { Device, SessionInfo } from "../../app/types";
import {
  connectedDeviceBuckets,
  discoveredEndpointRows,
  sameRowProps,
  sessionsBySerial,
  sizeText,
  tabCounts,
  type DeviceTab,
} from "./logic";
import { DeviceTabs, LiveSessionRow, PillSwitch } from "./parts";
import { DiscoveredTab } from "./wireless";

const dotColour: Record<BadgeTone, string> = {
  success: "bg-emerald-400",
  warning: "bg-amber-400",
  danger: "bg-red-400",
  info: "bg-sky-400",
  neutral: "bg-muted",
  accent: "bg-accent",
};

function Chip({ children }: { children: React.ReactNode }) {
  return <Badge className="font-mono">{children}</Badge>;
}

function SimpleDeviceRowView({
  device,
  session,
  showSerialsAndIps,
}: {
  device: Device;
  session: SessionInfo | null;
  showSerialsAndIps: boolean;
}) {
  const { t } = useI18n();
  const [busy, setBusy] = useState(false);
  const ready = isReady(device);
  const name = deviceDisplayName(device.serial, device.model, device.alias);
  const endpoint = device.ip && device.port ? `${device.ip}:${device.port}` : device.serial;
  const size = sizeText(device, "");
  let action: React.ReactNode = null;
  if (device.connection === "wifi" && !ready && !session)
    action = (
      <Button
        size="sm"
        icon={Wifi}
        loading={busy}
        onClick={() => {
          if (busy) return;
          setBusy(true);
          void appStore.connectNetworkDevice(device.serial).finally(() => setBusy(false));
        }}
      >
        {t("connect")}
      </Button>
    );
  else if (session) action = <Badge tone="success">{t("live")}</Badge>;
  else if (ready)
    action = (
      <Button size="sm" variant="primary" icon={MonitorSmartphone} onClick={() => void appStore.startSession(device.serial)}>
        {t("mirror")}
      </Button>
    );
  return (
    <div
      data-testid="simple-device-row"
      data-serial={device.serial}
      data-state={device.state}
      className="flex items-center gap-3 rounded-xl border border-border bg-surface px-3 py-2"
    >
      <span aria-hidden className="relative inline-flex h-2.5 w-2.5 shrink-0">
        {session ? <span className="absolute inset-0 animate-ping rounded-full bg-emerald-400/60" /> : null}
        <span className={cn("relative h-2.5 w-2.5 rounded-full", session ? "bg-emerald-400" : dotColour[stateTone(device.state)])} />
      </span>
      <div className="flex min-w-0 flex-1 flex-wrap items-center gap-1.5">
        <span className="truncate text-sm font-medium text-text">{name}</span>
        {showSerialsAndIps ? (
          <Chip>
            {t("serialLabel")} {hardwareSerialText(device)}
          </Chip>
        ) : null}
        {showSerialsAndIps && endpoint !== name ? <Chip>{endpoint}</Chip> : null}
        <Chip>{connectionLabel(device.connection)}</Chip>
        {device.androidVersion ? <Chip>Android {device.androidVersion}</Chip> : null}
        {size ? <Chip>{size}</Chip> : null}
      </div>
      {!ready && !session ? (
        <span className="hidden sm:inline-flex">
          <Badge tone={stateTone(device.state)}>{stateLabel(device.state, t)}</Badge>
        </span>
      ) : null}
      {action}
    </div>
  );
}

export const SimpleDeviceRow = memo(SimpleDeviceRowView, sameRowProps);

export function SimpleDevicesView({ refreshing, onRefresh }: { refreshing: boolean; onRefresh: () => void }) {
  const { t } = useI18n();
  const devices = useAppStore((s) => s.devices);
  const rawDevices = useAppStore((s) => s.rawDevices);
  const discovered = useAppStore((s) => s.discovered);
  const discoveryLoading = useAppStore((s) => s.discoveryLoading);
  const sessions = useAppStore((s) => s.sessions);
  const showSerialsAndIps = useAppStore((s) => s.showSerialsAndIps);
  const config = useAppStore((s) => s.config);
  const [tab, setTab] = useState<DeviceTab>("usb");

  const buckets = useMemo(() => connectedDeviceBuckets(rawDevices, devices), [rawDevices, devices]);
  const rows = useMemo(
    () => discoveredEndpointRows(discovered, rawDevices, devices, config.savedDevices ?? []),
    [discovered, rawDevices, devices, config.savedDevices],
  );
  const bySerial = useMemo(() => sessionsBySerial(sessions), [sessions]);
  const readySerials = devices.filter(isReady).map((d) => d.serial);
  const preview = config.openCapturePreviewInWindow === true;

  let content: React.ReactNode;
  if (tab === "live") {
    content =
      sessions.length === 0 ? (
        <EmptyState icon={Play} title={t("liveSessions")} description={t("noLiveSessionsInline")} />
      ) : (
        <div className="space-y-2">
          <div className="flex justify-end">
            <Button size="sm" variant="danger" onClick={() => void appStore.stopSerials(sessions.map((s) => s.serial))}>
              {t("stopAll")}
            </Button>
          </div>
          {sessions.map((s) => (
            <LiveSessionRow key={s.id} session={s} showSerialsAndIps={showSerialsAndIps} />
          ))}
        </div>
      );
  } else if (tab === "discovered") {
    content = (
      <DiscoveredTab
        loading={discoveryLoading && discovered.length === 0}
        rows={rows}
        refreshing={refreshing}
        onRefresh={onRefresh}
        showSerialsAndIps={showSerialsAndIps}
        listClassName="space-y-2"
      />
    );
  } else {
    const list = buckets[tab];
    content =
      list.length === 0 ? (
        <EmptyState
          icon={Smartphone}
          title={t("noDevices")}
          description={
            <>
              {t("noDevicesHint1")}
              <br />
              {t("noDevicesHint2")}
              <br />
              {t("noDevicesHint3")}
            </>
          }
          action={
            <Button variant="primary" loading={refreshing} onClick={onRefresh}>
              {t("scanAgain")}
            </Button>
          }
        />
      ) : (
        <div className="space-y-2">
          {list.map((d) => (
            <SimpleDeviceRow key={d.serial} device={d} session={bySerial.get(d.serial) ?? null} showSerialsAndIps={showSerialsAndIps} />
          ))}
        </div>
      );
  }

  return (
    <div data-testid="simple-devices" className="flex min-h-0 flex-1 flex-col gap-3">
      <DeviceTabs current={tab} counts={tabCounts(sessions, buckets, discovered)} onChange={setTab} liveIcon />
      <div className="min-h-0 flex-1 overflow-y-auto">{content}</div>
      <div className="flex flex-wrap items-center gap-2 border-t border-border pt-3">
        <Button
          variant="primary"
          icon={Play}
          disabled={readySerials.length === 0}
          onClick={() => void appStore.startBatch(readySerials)}
        >
          {t("mirror")}
        </Button>
        <Button icon={RefreshCw} loading={refreshing} onClick={onRefresh}>
          {t("refresh")}
        </Button>
        <span className="ms-auto flex flex-wrap gap-2">
          <PillSwitch
            checked={showSerialsAndIps}
            label={t(showSerialsAndIps ? "hideDetails" : "showDetails")}
            onChange={() => void appStore.setShowSerialsAndIps(!showSerialsAndIps)}
          />
          <PillSwitch
            checked={preview}
            label={t("capturePreviewWindow")}
            onChange={() => void appStore.saveConfig({ ...config, openCapturePreviewInWindow: !preview })}
          />
        </span>
      </div>
    </div>
  );
}
