import { Link, PictureInPicture2, Play, RadioTower, RefreshCw, Square, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { commands } from "../../app/commands";
import { errorText } from "../../app/helpers";
import { useI18n } from "../../app/i18n";
import { Badge, Button, Card, EmptyState, Field, SectionHeader, Spinner, TextInput, Toggle } from "../../app/kit";
import { toast } from "../../app/toast";
import type { RelayDevice, RelayHealth } from "../../app/types";
import { useNativeEvent } from "../../app/use-native-event";
import { RelayStreamViewer } from "../../windows/relay-device/viewer";
import {
  RELAY_POLL_MS,
  codeDigits,
  isPairingCode,
  nameOrId,
  phaseAfterEvent,
  popOutTitle,
  relayUrlOrNull,
  statusBadge,
  streamsToStop,
  type StreamPhase,
} from "./logic";

export default function RelayView() {
  const { t } = useI18n();
  const [urlText, setUrlText] = useState("");
  const [urlEdited, setUrlEdited] = useState(false);
  const [health, setHealth] = useState<RelayHealth | null>(null);
  const [healthError, setHealthError] = useState<string | null>(null);
  const [devices, setDevices] = useState<RelayDevice[]>([]);
  const [loading, setLoading] = useState(false);
  const [showOffline, setShowOffline] = useState(true);
  const [code, setCode] = useState("");
  const [pairing, setPairing] = useState(false);
  const [streaming, setStreaming] = useState<Set<string>>(new Set());
  const [phases, setPhases] = useState<Record<string, StreamPhase>>({});
  const streamingRef = useRef(streaming);
  streamingRef.current = streaming;

  const setPhase = (id: string, phase: StreamPhase | null) =>
    setPhases((old) => {
      const next = { ...old };
      if (phase) next[id] = phase;
      else delete next[id];
      return next;
    });

  const prune = useCallback((list: RelayDevice[]) => {
    const current = streamingRef.current;
    if (current.size === 0) return;
    const stop = streamsToStop(current, list);
    if (stop.length === 0) return;
    for (const id of stop) commands.relayStopStream(id).catch(() => {});
    setStreaming((old) => new Set([...old].filter((id) => !stop.includes(id))));
  }, []);

  const checkHealth = useCallback(async (url: string) => {
    try {
      setHealth(await commands.relayHealth(url));
      setHealthError(null);
    } catch (reason) {
      setHealthError(errorText(reason));
      setHealth(null);
    }
  }, []);

  const refresh = useCallback(
    (url: string | null) => {
      if (!url) return;
      void checkHealth(url);
      commands
        .relayListDevices(url)
        .then((list) => {
          setDevices(list);
          prune(list);
        })
        .catch(() => {});
    },
    [checkHealth, prune],
  );

  // The starting URL.
  useEffect(() => {
    let gone = false;
    (async () => {
      try {
        const last = await commands.relayGetLastUrl();
        if (last) {
          if (!gone) setUrlText(last);
          return;
        }
        const fallback = await commands.relayDefaultUrl();
        if (fallback && !gone) setUrlText(fallback);
      } catch {
        // The field stays empty.
      }
    })();
    return () => {
      gone = true;
    };
  }, []);

  const url = relayUrlOrNull(urlText);

  // Automatic refresh for the URL the text gives.
  useEffect(() => {
    if (!url) return;
    refresh(url);
    const timer = setInterval(() => refresh(url), RELAY_POLL_MS);
    return () => clearInterval(timer);
  }, [url, refresh]);

  // Stream sync while the user has not edited the URL.
  useEffect(() => {
    if (urlEdited) return;
    let gone = false;
    commands
      .relayStreamStatus(null)
      .then((list) => {
        if (!gone) setStreaming(new Set(list.filter((s) => s.active).map((s) => s.deviceId)));
      })
      .catch(() => {
        if (!url) return;
        commands
          .relayListDevices(url)
          .then((list) => prune(list))
          .catch(() => {});
      });
    return () => {
      gone = true;
    };
  }, [urlText, urlEdited]); // eslint-disable-line react-hooks/exhaustive-deps

  useNativeEvent("relay-event", (event) => {
    const next = phaseAfterEvent(event.payload);
    if (next === "remove") setPhase(event.deviceId, null);
    else if (next) setPhase(event.deviceId, next);
  });

  function remember() {
    if (url) commands.relaySetLastUrl(url).catch(() => {});
  }

  function check() {
    if (!url) {
      toast.error(t("relayUrlInvalid"));
      return;
    }
    remember();
    void checkHealth(url);
  }

  async function pair() {
    if (!url) {
      toast.error(t("relayUrlInvalid"));
      return;
    }
    const typed = code.trim();
    if (!isPairingCode(typed)) {
      toast.error(t("relayCodeInvalid"));
      return;
    }
    setPairing(true);
    try {
      const device = await commands.relayPairDevice(url, typed, null);
      remember();
      toast.success(t("relayPaired", { name: nameOrId(device) }));
      setCode("");
      setLoading(true);
      try {
        const list = await commands.relayListDevices(url);
        setDevices(list);
        prune(list);
      } catch (reason) {
        toast.error(errorText(reason));
      } finally {
        setLoading(false);
      }
    } catch (reason) {
      toast.error(errorText(reason));
    } finally {
      setPairing(false);
    }
  }

  async function toggleStream(device: RelayDevice) {
    if (streaming.has(device.id)) {
      try {
        await commands.relayStopStream(device.id);
        setStreaming((old) => new Set([...old].filter((id) => id !== device.id)));
        setPhase(device.id, null);
      } catch (reason) {
        setPhase(device.id, null);
        toast.error(errorText(reason));
      }
      return;
    }
    if (!url) return;
    setPhase(device.id, "connecting");
    try {
      await commands.relayStartStream(url, device.id, null, device.serial ?? null);
      setStreaming((old) => new Set([...old, device.id]));
      toast.success(t("relayStreaming", { name: nameOrId(device) }));
    } catch (reason) {
      setPhase(device.id, null);
      toast.error(errorText(reason));
    }
  }

  async function remove(device: RelayDevice) {
    if (!url) return;
    try {
      await commands.relayRemoveDevice(url, device.id);
      setDevices((old) => old.filter((d) => d.id !== device.id));
      toast.success(t("relayRemoved", { name: nameOrId(device) }));
    } catch (reason) {
      toast.error(errorText(reason));
    }
  }

  const shownDevices = showOffline ? devices : devices.filter((d) => d.online);
  const cards = devices.filter((d) => d.online && streaming.has(d.id));

  return (
    <div className="flex flex-col gap-4">
      <SectionHeader
        title={t("navRelay")}
        description={t("hintRelay")}
        action={
          <Button icon={RefreshCw} onClick={() => refresh(url)} className={loading && devices.length === 0 ? "[&_svg]:animate-spin" : ""}>
            {t("refresh")}
          </Button>
        }
      />

      <Card className="p-4">
        <h3 className="mb-3 text-sm font-semibold text-text">{t("relayConnectionTitle")}</h3>
        <div className="flex flex-wrap items-end gap-2">
          <Field label={t("relayUrlLabel")} htmlFor="relay-url" className="min-w-[16rem] flex-1">
            <TextInput
              id="relay-url"
              value={urlText}
              placeholder="https://relay.example.com"
              onChange={(e) => {
                setUrlEdited(true);
                setUrlText(e.target.value);
              }}
              onBlur={remember}
            />
          </Field>
          <Button onClick={check}>{t("relayCheck")}</Button>
        </div>
        <div className="mt-3 flex flex-wrap items-center gap-2">
          {health ? (
            <>
              <Badge tone="success">{t("relayOnline")}</Badge>
              <Badge tone="info">
                {t("relayAgentsOnline")}: {health.agentsOnline}
              </Badge>
            </>
          ) : healthError ? (
            <Badge tone="warning">{healthError}</Badge>
          ) : (
            <span className="text-xs text-muted">{t("relayNoCheck")}</span>
          )}
        </div>
      </Card>

      <Card className="p-4">
        <SectionHeader title={t("relayPairTitle")} description={t("relayPairDescription")} />
        <div className="mt-3 flex flex-wrap items-end gap-2">
          <Field label={t("relayCodeLabel")} htmlFor="relay-code" className="w-[10rem]">
            <TextInput
              id="relay-code"
              inputMode="numeric"
              maxLength={6}
              placeholder="123456"
              value={code}
              onChange={(e) => setCode(codeDigits(e.target.value))}
              onKeyDown={(e) => {
                if (e.key === "Enter") void pair();
              }}
            />
          </Field>
          <Button variant="primary" icon={Link} loading={pairing} onClick={() => void pair()}>
            {t("relayPair")}
          </Button>
        </div>
      </Card>

      <Card className="p-4">
        <div className="mb-3 flex flex-wrap items-center justify-between gap-2">
          <h3 className="text-sm font-semibold text-text">{t("relayDevicesTitle")}</h3>
          <Toggle checked={showOffline} onChange={setShowOffline} label={t("relayShowOffline")} />
        </div>
        {loading && devices.length === 0 ? (
          <Spinner />
        ) : shownDevices.length === 0 ? (
          <EmptyState icon={RadioTower} title={t("relayNoDevices")} description={t("relayNoDevicesHint")} />
        ) : (
          <ul className="divide-y divide-border">
            {shownDevices.map((device) => {
              const isStreaming = streaming.has(device.id);
              const badge = statusBadge(device, phases[device.id], isStreaming);
              return (
                <li key={device.id} className="flex flex-wrap items-center gap-2 py-2">
                  <div className="min-w-0 flex-1">
                    <div className="truncate text-sm font-medium text-text">{device.name || "Unnamed device"}</div>
                    <div className="text-xs text-muted">
                      {t("serialLabel")} {device.serial || "—"} · <span className="font-mono">{device.id}</span>
                    </div>
                  </div>
                  <Badge tone={badge.tone}>{t(badge.key)}</Badge>
                  {isStreaming ? <Badge tone="accent">{t("relayStreamingBadge")}</Badge> : null}
                  <Button
                    size="sm"
                    variant={isStreaming ? "secondary" : "primary"}
                    icon={isStreaming ? Square : Play}
                    disabled={!device.online}
                    title={device.online ? undefined : t("relayOffline")}
                    onClick={() => void toggleStream(device)}
                  >
                    {isStreaming ? t("relayStop") : t("relayConnect")}
                  </Button>
                  {isStreaming ? (
                    <Button
                      size="sm"
                      variant="ghost"
                      icon={PictureInPicture2}
                      disabled={!device.online}
                      onClick={() =>
                        commands
                          .relayOpenWindow(device.id, popOutTitle(device))
                          .catch((reason) => toast.error(errorText(reason)))
                      }
                    >
                      {t("relayPopOut")}
                    </Button>
                  ) : null}
                  <Button size="sm" variant="ghost" icon={Trash2} onClick={() => void remove(device)}>
                    {t("remove")}
                  </Button>
                </li>
              );
            })}
          </ul>
        )}
      </Card>

      {cards.map((device) => (
        <RelayStreamViewer key={device.id} deviceId={device.id} name={device.name} serial={device.serial} />
      ))}

      {health?.ok && streaming.size === 0 ? (
        <Card className="p-4">
          <SectionHeader title={t("relayLivePreviewTitle")} />
          <div className="flex flex-col items-center gap-2 py-6 text-center text-sm text-muted">
            <RadioTower size={32} className="opacity-60" />
            {t("relayIdleHint")}
          </div>
        </Card>
      ) : null}
    </div>
  );
}
