import { Cable, Link, Trash2, Unplug, Usb, Wifi } from "lucide-react";
import { memo, useEffect, useState } from "react";
import { commands } from "../../app/commands";
import { errorText, stateLabel, stateTone } from "../../app/helpers";
import { useI18n } from "../../app/i18n";
import {
  Badge,
  Button,
  EmptyState,
  Field,
  IconButton,
  Modal,
  NumberInput,
  SegmentedControl,
  Spinner,
  TextInput,
  cn,
  readNumber,
  type SegmentItem,
} from "../../app/kit";
import { appStore, useAppStore } from "../../app/store";
import { toast } from "../../app/toast";
import type { ConnectResult, Device, SavedWirelessDevice } from "../../app/types";
import { canPair, pairingCodeFrom, portFromText, sameDevice, type DiscoveredRow } from "./logic";

type WirelessTab = "pair" | "connect" | "saved";
const noSavedDevices: readonly SavedWirelessDevice[] = [];
const tabs: ReadonlyArray<SegmentItem<WirelessTab>> = [
  { id: "pair", label: "Pair device", icon: Link },
  { id: "connect", label: "Connect", icon: Wifi },
  { id: "saved", label: "Saved", icon: Cable },
];

/** A port box: whole numbers 1..65535; the text is kept as the owner stores it ("" when emptied). */
function PortInput({ value, placeholder, onChange }: { value: string; placeholder: string; onChange: (text: string) => void }) {
  return (
    <NumberInput
      min={1}
      max={65535}
      hold
      whole
      placeholder={placeholder}
      value={readNumber(value)}
      onChange={(port) => onChange(port === null ? "" : String(port))}
    />
  );
}

export function WirelessDialog({
  open,
  onClose,
  usbSerial,
}: {
  open: boolean;
  onClose: () => void;
  usbSerial: string | null;
}) {
  // The selector hands back the stored list itself: a fresh empty list on every read would never settle.
  const saved = useAppStore((s) => s.config.savedDevices) ?? noSavedDevices;
  const [tab, setTab] = useState<WirelessTab>("pair");
  const [ip, setIp] = useState("");
  const [pairingPort, setPairingPort] = useState("37000");
  const [code, setCode] = useState("");
  const [connectPort, setConnectPort] = useState("5555");
  const [address, setAddress] = useState("");
  const [busy, setBusy] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [aliasEdits, setAliasEdits] = useState<Record<string, string>>({});

  useEffect(() => {
    if (!open) return;
    setMessage(null);
    setIp("");
    setCode("");
    setAddress("");
    setTab("pair");
  }, [open]);

  async function report(reply: ConnectResult, withConfig: boolean) {
    if (reply.success) toast.success(reply.message);
    else toast.warning(reply.message);
    setMessage(reply.message);
    await appStore.refreshDevices();
    if (withConfig) await appStore.refreshConfig();
  }

  async function run(tag: string, work: () => Promise<void>) {
    setBusy(tag);
    try {
      await work();
    } catch (reason) {
      // The last message tells how the last attempt ended: an earlier "Connected to …" must not stand for it.
      const text = errorText(reason);
      setMessage(text);
      toast.error(text);
    } finally {
      setBusy((b) => (b === tag ? null : b));
    }
  }

  const pair = () =>
    run("pair", async () =>
      report(await commands.pairDevice(ip, portFromText(pairingPort), code, portFromText(connectPort)), true),
    );
  const connect = () => run("connect", async () => report(await commands.connectWireless(address), true));
  const enableUsb = (serial: string) =>
    run("usb", async () => report(await commands.enableTcpip(serial, 5555), false));

  return (
    <Modal
      open={open}
      onClose={onClose}
      title="Wireless adb"
      description="Connect over Wi-Fi, pair Android 11+ wireless debugging, or manage saved endpoints."
      width="max-w-2xl"
      footer={
        <Button variant="secondary" onClick={onClose}>
          Close
        </Button>
      }
    >
      <div data-testid="wireless-dialog" className="space-y-4">
        <SegmentedControl items={tabs} active={tab} onChange={setTab} />
        {tab === "pair" ? (
          <div className="space-y-3">
            <p className="rounded-xl bg-surface-2/50 px-3 py-2 text-xs leading-relaxed text-muted">
              On Android 11+, open <span className="text-text">Developer options → Wireless debugging</span> →{" "}
              <span className="text-text">Pair device with pairing code</span>. Use the IP and pairing port shown there,
              then enter the 6-digit code.
            </p>
            <div className="grid gap-3 sm:grid-cols-2">
              <Field label="Device IP">
                <TextInput
                  value={ip}
                  inputMode="decimal"
                  placeholder="192.168.1.42"
                  onChange={(e) => setIp(e.target.value)}
                />
              </Field>
              <Field label="Pairing port">
                <PortInput value={pairingPort} placeholder="37000" onChange={setPairingPort} />
              </Field>
              <Field label="Pairing code">
                <TextInput
                  value={code}
                  inputMode="numeric"
                  placeholder="123456"
                  className="font-mono tracking-[0.3em]"
                  onChange={(e) => setCode(pairingCodeFrom(e.target.value))}
                />
              </Field>
              <Field label="Connect port" hint="Usually 5555; the debug port after pairing.">
                <PortInput value={connectPort} placeholder="5555" onChange={setConnectPort} />
              </Field>
            </div>
            <Button variant="primary" icon={Link} loading={busy === "pair"} disabled={!canPair(ip, code)} onClick={() => void pair()}>
              Pair and connect
            </Button>
          </div>
        ) : null}
        {tab === "connect" ? (
          <div className="space-y-3">
            <Field label="Address" hint="IP:port. Port defaults to 5555 when omitted.">
              <TextInput
                value={address}
                placeholder="192.168.1.42:5555"
                onChange={(e) => setAddress(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" && address.trim() && busy !== "connect") void connect();
                }}
              />
            </Field>
            <Button
              variant="primary"
              icon={Wifi}
              loading={busy === "connect"}
              disabled={address.trim() === ""}
              onClick={() => void connect()}
            >
              adb connect
            </Button>
            {usbSerial ? (
              <div className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-border bg-surface-2/40 px-3 py-2">
                <div className="min-w-0">
                  <p className="text-xs font-semibold text-text">Start from USB</p>
                  <p className="text-[11px] text-muted">
                    Enable TCP/IP on <span className="font-mono">{usbSerial}</span> and connect on port 5555.
                  </p>
                </div>
                <Button size="sm" icon={Usb} loading={busy === "usb"} onClick={() => void enableUsb(usbSerial)}>
                  Enable
                </Button>
              </div>
            ) : null}
          </div>
        ) : null}
        {tab === "saved" ? (
          saved.length === 0 ? (
            <p className="rounded-xl border border-dashed border-border px-3 py-6 text-center text-xs text-muted">
              No saved wireless devices yet. Pair or connect once and it will be remembered here.
            </p>
          ) : (
            <div className="space-y-2">
              {saved.map((entry) => {
                const shown = aliasEdits[entry.address] ?? entry.alias ?? "";
                return (
                  <div key={entry.id || entry.address} data-testid="saved-endpoint" className="rounded-xl border border-border bg-surface-2/30 p-3">
                    <div className="flex flex-wrap items-center gap-2">
                      <span className="font-mono text-xs text-text">{entry.address}</span>
                      {entry.autoConnect ? <Badge tone="accent">auto</Badge> : null}
                      <span className="flex-1 text-[11px] text-muted">
                        {entry.lastConnectedAt
                          ? `Last connected ${new Date(entry.lastConnectedAt).toLocaleString()}`
                          : "Never connected from this app"}
                      </span>
                      <Button
                        size="sm"
                        icon={Wifi}
                        loading={busy === entry.address}
                        onClick={() =>
                          void run(entry.address, async () =>
                            report(await commands.connectWireless(entry.address), false),
                          )
                        }
                      >
                        Connect
                      </Button>
                      <IconButton
                        label="Remove saved device"
                        icon={Trash2}
                        disabled={busy === `remove-${entry.address}`}
                        onClick={() =>
                          void run(`remove-${entry.address}`, async () => {
                            await commands.removeWirelessDevice(entry.address);
                            await appStore.refreshConfig();
                            toast.success("Saved device removed");
                          })
                        }
                      />
                    </div>
                    <div className="mt-2 flex items-center gap-2">
                      <TextInput
                        className="h-8 text-xs"
                        placeholder="Alias"
                        value={shown}
                        onChange={(e) => setAliasEdits((m) => ({ ...m, [entry.address]: e.target.value }))}
                      />
                      <Button
                        size="sm"
                        variant="ghost"
                        loading={busy === `alias-${entry.address}`}
                        onClick={() =>
                          void run(`alias-${entry.address}`, async () => {
                            await commands.saveWirelessAlias(entry.address, shown.trim() || null);
                            await appStore.refreshConfig();
                            toast.success("Alias saved");
                          })
                        }
                      >
                        Save alias
                      </Button>
                    </div>
                  </div>
                );
              })}
            </div>
          )
        ) : null}
        {message ? (
          <pre
            data-testid="wireless-message"
            className="rounded-xl bg-black/40 px-3 py-2 font-mono text-[11px] break-words whitespace-pre-wrap text-slate-200"
          >
            {message}
          </pre>
        ) : null}
        <p className="flex items-center gap-2 text-[11px] text-muted">
          <Unplug size={14} aria-hidden className="shrink-0" />
          adb is shared with other tools; Velmaro does not stop the adb server unless you enable it in Settings.
        </p>
      </div>
    </Modal>
  );
}

function DiscoveredDeviceRowView({
  device,
  endpoint,
  serial,
  peerCount,
  showSerialsAndIps,
}: DiscoveredRow & { showSerialsAndIps: boolean }) {
  const { t } = useI18n();
  const [busy, setBusy] = useState(false);
  const name = device.alias?.trim() || device.model?.trim() || t("discoveredWifiDevice");
  return (
    <div
      data-testid="discovered-row"
      data-serial={device.serial}
      className="flex items-center gap-3 rounded-xl border border-border bg-surface px-3 py-2"
    >
      <Wifi size={16} aria-hidden className="shrink-0 text-accent-text" />
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-center gap-1.5">
          <span className="truncate text-xs font-semibold text-text">{name}</span>
          <Badge>{t("wifi")}</Badge>
          {peerCount > 1 ? <Badge tone="info">{t("sameDeviceCount", { count: peerCount })}</Badge> : null}
        </div>
        {showSerialsAndIps ? (
          <p className="truncate font-mono text-[11px]">
            {serial ? (
              <span className="text-text">
                {t("serialLabel")} {serial}
              </span>
            ) : (
              <span className="text-amber-300">{t("serialPending")}</span>
            )}
            <span className="text-muted"> · {endpoint}</span>
          </p>
        ) : null}
      </div>
      <Badge tone={stateTone(device.state)}>{stateLabel(device.state, t)}</Badge>
      <Button
        size="sm"
        variant="primary"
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
    </div>
  );
}

export const DiscoveredDeviceRow = memo(
  DiscoveredDeviceRowView,
  (a, b) =>
    sameDevice(a.device as Device, b.device as Device) &&
    a.endpoint === b.endpoint &&
    a.serial === b.serial &&
    a.peerCount === b.peerCount &&
    a.showSerialsAndIps === b.showSerialsAndIps,
);

/** The class of a grid of discovered rows. */
export const discoveredGrid = cn("grid gap-2 md:grid-cols-2");

/** The "Discovered Wi-Fi" tab: a scan in progress, nothing found, or the found endpoints. */
export function DiscoveredTab({
  loading,
  rows,
  refreshing,
  onRefresh,
  showSerialsAndIps,
  listClassName,
}: {
  loading: boolean;
  rows: DiscoveredRow[];
  refreshing: boolean;
  onRefresh: () => void;
  showSerialsAndIps: boolean;
  listClassName: string;
}) {
  const { t } = useI18n();
  if (loading) {
    return (
      <div className="flex items-center justify-center gap-2 py-10 text-xs text-muted">
        <Spinner className="h-4 w-4" />
        {t("scanNetworkHint")}
      </div>
    );
  }
  if (rows.length === 0) {
    return (
      <EmptyState
        icon={Wifi}
        title={t("tabDiscoveredWifi")}
        description={t("noWifiEndpoints")}
        action={
          <Button loading={refreshing} onClick={onRefresh}>
            {t("scanAgain")}
          </Button>
        }
      />
    );
  }
  return (
    <div className={listClassName}>
      {rows.map((row) => (
        <DiscoveredDeviceRow key={row.device.serial} {...row} showSerialsAndIps={showSerialsAndIps} />
      ))}
    </div>
  );
}
