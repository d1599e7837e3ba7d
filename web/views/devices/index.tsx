import { CheckCheck, Play, RefreshCw, Smartphone, Square, Terminal, TriangleAlert, Users, Wifi, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { isReady, pluralize } from "../../app/helpers";
import { useI18n } from "../../app/i18n";
import { Badge, Button, Card, EmptyState, IconButton, cn } from "../../app/kit";
import { appStore, useAppStore } from "../../app/store";
import { DeviceDetailPanel } from "./detail-panel";
import {
  connectedDeviceBuckets,
  defaultActiveSerial,
  discoveredEndpointRows,
  readyScope,
  selectButton,
  sessionsBySerial,
  tabCounts,
  type DeviceTab,
} from "./logic";
import { DeviceCard, DeviceTabs, LiveDot, LiveSessionRow, PillSwitch, SessionBehaviorCard } from "./parts";
import { SimpleDevicesView } from "./simple";
import { DiscoveredTab, WirelessDialog } from "./wireless";

// Stable callbacks, so the memoised cards see the same props from one device list to the next.
const toggleSelect = (serial: string) => appStore.toggleSelect(serial);
const activate = (serial: string) => appStore.setActive(serial);

function Banners() {
  const { t } = useI18n();
  const backendError = useAppStore((s) => s.backendError);
  const engine = useAppStore((s) => s.engine);
  if (backendError)
    return (
      <Card data-testid="backend-banner" className="flex items-start gap-3 border-amber-500/30 bg-amber-500/10 p-3">
        <TriangleAlert size={18} aria-hidden className="mt-0.5 shrink-0 text-amber-300" />
        <div className="min-w-0 flex-1">
          <p className="text-sm font-semibold text-amber-200">{t("backendUnavailable")}</p>
          <p className="mt-0.5 text-xs break-words text-amber-100/80">{backendError}</p>
        </div>
        <Button size="sm" variant="ghost" icon={Terminal} onClick={() => appStore.setConsoleOpen(true)}>
          {t("openConsole")}
        </Button>
      </Card>
    );
  const warnings = engine?.warnings ?? [];
  const missing = engine !== null && (!engine.adb || !engine.scrcpy);
  if (warnings.length === 0 && !missing) return null;
  return (
    <Card data-testid="engine-banner" className="flex items-start gap-3 border-amber-500/30 bg-amber-500/10 p-3">
      <TriangleAlert size={18} aria-hidden className="mt-0.5 shrink-0 text-amber-300" />
      <div className="min-w-0 flex-1">
        <p className="text-sm font-semibold text-amber-200">{t(missing ? "engineMissing" : "engineWarningsTitle")}</p>
        {warnings.map((w, i) => (
          <p key={i} className="mt-0.5 text-xs break-words text-amber-100/80">
            {w}
          </p>
        ))}
      </div>
      <Button size="sm" variant="ghost" onClick={() => appStore.setView("settings")}>
        {t("openEngineSettings")}
      </Button>
    </Card>
  );
}

export default function DevicesView() {
  const { t } = useI18n();
  const devices = useAppStore((s) => s.devices);
  const rawDevices = useAppStore((s) => s.rawDevices);
  const discovered = useAppStore((s) => s.discovered);
  const discoveryLoading = useAppStore((s) => s.discoveryLoading);
  const sessions = useAppStore((s) => s.sessions);
  const selected = useAppStore((s) => s.selected);
  const activeSerial = useAppStore((s) => s.activeSerial);
  const viewMode = useAppStore((s) => s.viewMode);
  const workspaceStyle = useAppStore((s) => s.workspaceStyle);
  const showSerialsAndIps = useAppStore((s) => s.showSerialsAndIps);
  const savedDevices = useAppStore((s) => s.config.savedDevices);

  const [tab, setTab] = useState<DeviceTab>("usb");
  const [refreshing, setRefreshing] = useState(false);
  const [wirelessOpen, setWirelessOpen] = useState(false);

  const compact = viewMode === "compact";
  const buckets = useMemo(() => connectedDeviceBuckets(rawDevices, devices), [rawDevices, devices]);
  const rows = useMemo(
    () => discoveredEndpointRows(discovered, rawDevices, devices, savedDevices ?? []),
    [discovered, rawDevices, devices, savedDevices],
  );
  const bySerial = useMemo(() => sessionsBySerial(sessions), [sessions]);
  const selectedSet = useMemo(() => new Set(selected), [selected]);
  const activeDevice = devices.find((d) => d.serial === activeSerial) ?? null;

  useEffect(() => {
    if (activeSerial === null && devices.length > 0) appStore.setActive(defaultActiveSerial(devices));
  }, [activeSerial, devices]);

  const refresh = useCallback(() => {
    setRefreshing(true);
    void Promise.allSettled([appStore.refreshDevices(), appStore.discoverDevices()]).then(() => setRefreshing(false));
  }, []);
  const openWireless = useCallback(() => setWirelessOpen(true), []);
  const closeWireless = useCallback(() => setWirelessOpen(false), []);

  const usbSerial =
    activeDevice && isReady(activeDevice) && activeDevice.connection === "usb" ? activeDevice.serial : null;
  const dialog = <WirelessDialog open={wirelessOpen} onClose={closeWireless} usbSerial={usbSerial} />;

  if (workspaceStyle === "simple")
    return (
      <div data-testid="devices-view" className="flex h-full flex-col gap-3 p-4 lg:p-6">
        <Banners />
        <SimpleDevicesView refreshing={refreshing} onRefresh={refresh} />
        {dialog}
      </div>
    );

  const counts = tabCounts(sessions, buckets, discovered);
  const tabDevices = tab === "usb" || tab === "wifi" ? buckets[tab] : [];
  const select = selectButton(selected, tabDevices);
  const toolsShowSelect = tab === "usb" || tab === "wifi";
  const onSelect = () => (select.label === "clear" ? appStore.clearSelection() : appStore.selectAllReady());

  const tools = compact ? (
    <div className="flex items-center gap-0.5">
      <IconButton label={t("wireless")} icon={Wifi} onClick={openWireless} />
      <IconButton label={t("refresh")} icon={RefreshCw} disabled={refreshing} onClick={refresh} />
      {toolsShowSelect ? (
        <IconButton label={t(select.label)} icon={Users} disabled={select.disabled} onClick={onSelect} />
      ) : null}
    </div>
  ) : (
    <div className="flex flex-wrap items-center gap-1.5">
      <Button size="sm" icon={Wifi} onClick={openWireless}>
        {t("wireless")}
      </Button>
      <Button size="sm" icon={RefreshCw} loading={refreshing} onClick={refresh}>
        {t("refresh")}
      </Button>
      {toolsShowSelect ? (
        <Button size="sm" icon={Users} disabled={select.disabled} onClick={onSelect}>
          {t(select.label)}
        </Button>
      ) : null}
    </div>
  );

  let content: React.ReactNode;
  if (tab === "live") {
    content =
      sessions.length === 0 ? (
        <EmptyState icon={Play} title={t("liveSessions")} description={t("noLiveSessionsInline")} />
      ) : (
        <Card className="p-3">
          <div className="mb-3 flex items-center gap-2">
            <LiveDot live />
            <h3 className="flex-1 text-sm font-semibold text-text">
              {t("liveSessions")} <Badge tone="accent">{sessions.length}</Badge>
            </h3>
            <Button size="sm" variant="danger" onClick={() => void appStore.stopSerials(sessions.map((s) => s.serial))}>
              {t("stopAll")}
            </Button>
          </div>
          <div className="grid gap-2 lg:grid-cols-2">
            {sessions.map((s) => (
              <LiveSessionRow key={s.id} session={s} showSerialsAndIps={showSerialsAndIps} />
            ))}
          </div>
        </Card>
      );
  } else if (tab === "discovered") {
    content = (
      <DiscoveredTab
        loading={discoveryLoading && discovered.length === 0}
        rows={rows}
        refreshing={refreshing}
        onRefresh={refresh}
        showSerialsAndIps={showSerialsAndIps}
        listClassName="grid gap-2 md:grid-cols-2"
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
            <div className="flex flex-wrap justify-center gap-2">
              <Button variant="primary" loading={refreshing} onClick={refresh}>
                {t("scanAgain")}
              </Button>
              <Button icon={Wifi} onClick={openWireless}>
                {t("wirelessSetup")}
              </Button>
            </div>
          }
        />
      ) : (
        <div
          data-testid="device-grid"
          className={cn(
            "grid gap-2.5",
            compact ? "grid-cols-1" : "grid-cols-1 md:grid-cols-2 2xl:grid-cols-[repeat(auto-fill,minmax(290px,1fr))]",
          )}
        >
          {list.map((d) => (
            <DeviceCard
              key={d.serial}
              device={d}
              active={d.serial === activeSerial}
              selected={selectedSet.has(d.serial)}
              session={bySerial.get(d.serial) ?? null}
              compact={compact}
              showSerialsAndIps={showSerialsAndIps}
              onToggleSelect={toggleSelect}
              onActivate={activate}
            />
          ))}
        </div>
      );
  }

  const left = (
    <div className="space-y-3">
      <Banners />
      <div className="flex flex-wrap items-center justify-between gap-2">
        <DeviceTabs current={tab} counts={counts} onChange={setTab} iconOnly={compact} />
        <div className="flex flex-wrap items-center gap-1.5">
          {tools}
          <PillSwitch
            checked={showSerialsAndIps}
            label={t(showSerialsAndIps ? "hideDetails" : "showDetails")}
            onChange={() => void appStore.setShowSerialsAndIps(!showSerialsAndIps)}
          />
        </div>
      </div>
      {selected.length > 0 ? (
        <Card data-testid="selection-bar" className="flex flex-wrap items-center gap-2 border-accent/40 bg-accent-soft px-3 py-2">
          <CheckCheck size={16} aria-hidden className="text-accent-text" />
          <span className="flex-1 text-xs text-text">
            {pluralize(selected.length, "device")} selected
            <span className="hidden text-muted sm:inline"> for batch mirroring</span>
          </span>
          <Button size="sm" variant="primary" icon={Play} onClick={() => void appStore.startBatch(readyScope(selected, devices))}>
            {t("mirror")}
          </Button>
          <Button size="sm" icon={Square} onClick={() => void appStore.stopSerials(selected)}>
            {t("stop")}
          </Button>
          <Button size="sm" variant="ghost" icon={X} onClick={() => appStore.clearSelection()}>
            {t("clear")}
          </Button>
        </Card>
      ) : null}
      {content}
      {compact ? null : <SessionBehaviorCard />}
    </div>
  );

  const panel = (
    <DeviceDetailPanel
      device={activeDevice}
      session={activeDevice ? (bySerial.get(activeDevice.serial) ?? null) : null}
      onOpenWireless={openWireless}
      compact={compact}
      showSerialsAndIps={showSerialsAndIps}
    />
  );

  if (compact)
    return (
      <div data-testid="devices-view" className="h-full space-y-3 overflow-y-auto p-3">
        {left}
        {panel}
        {dialog}
      </div>
    );

  return (
    <div
      data-testid="devices-view"
      className="grid h-full grid-cols-1 overflow-y-auto xl:grid-cols-[minmax(0,1fr)_350px] xl:overflow-hidden"
    >
      <div className="min-w-0 overflow-x-hidden p-4 xl:overflow-y-auto lg:p-6">{left}</div>
      <div className="min-w-0 overflow-x-hidden border-border p-4 xl:overflow-y-auto xl:border-s lg:p-6 xl:ps-4">{panel}</div>
      {dialog}
    </div>
  );
}
