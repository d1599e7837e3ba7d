import { RefreshCw } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { commands } from "../../app/commands";
import { copyText, errorText, isReady, normalizeTailscaleHost } from "../../app/helpers";
import { useI18n } from "../../app/i18n";
import { Button, SectionHeader } from "../../app/kit";
import { appStore, useAppStore } from "../../app/store";
import { toast } from "../../app/toast";
import type { BridgeStatus, SavedTailscaleHost, TailscalePeer, TailscaleStatus } from "../../app/types";
import { BridgeCard } from "./bridge-card";
import { GuidesCard } from "./guides-card";
import {
  bridgeHostKey,
  byListenPort,
  copiedAddress,
  mergeBridgeReply,
  normalizeRemoteTarget,
  peerLabel,
  peerTarget,
  listenPortToSend,
  sourceOptions,
  startTarget,
  suggestedListenPort,
  wanScrcpyFlags,
} from "./logic";
import { RemoteCard } from "./remote-card";
import { StatusBanner, StatusCard } from "./status-card";

export const TAILSCALE_POLL_MS = 8000;

export default function TailscaleView() {
  const { t } = useI18n();
  const config = useAppStore((s) => s.config);
  const devices = useAppStore((s) => s.devices);
  const ready = useMemo(() => devices.filter(isReady), [devices]);

  const [status, setStatus] = useState<TailscaleStatus | null>(null);
  const [bridges, setBridges] = useState<BridgeStatus[]>([]);
  const bridgesRef = useRef<BridgeStatus[]>([]);
  const pending = useRef<Set<number>>(new Set());
  const [loading, setLoading] = useState(true);
  const [refreshing, setRefreshing] = useState(false);
  const [starting, setStarting] = useState(false);
  const [stoppingPort, setStoppingPort] = useState<number | null>(null);
  const [connecting, setConnecting] = useState(false);
  const [selectedSource, setSelectedSource] = useState<string | null>(null);
  const [manualTarget, setManualTarget] = useState("");
  const [listenPort, setListenPort] = useState(String(config.tailscaleBridgePort ?? 5555));
  const [portEdited, setPortEdited] = useState(false);
  const [remoteTarget, setRemoteTarget] = useState("");
  const [remoteLabel, setRemoteLabel] = useState("");

  const showBridges = useCallback((next: BridgeStatus[]) => {
    bridgesRef.current = next;
    setBridges(next);
  }, []);

  const load = useCallback(
    async (background: boolean) => {
      if (background) setRefreshing(true);
      else setLoading(true);
      const [statusReply, bridgeReply] = await Promise.allSettled([
        commands.getTailscaleStatus(),
        commands.getTailscaleBridgeStatus(),
      ]);
      if (statusReply.status === "fulfilled") setStatus(statusReply.value);
      if (bridgeReply.status === "fulfilled") {
        const merged = mergeBridgeReply(bridgeReply.value.bridges, bridgesRef.current, pending.current);
        pending.current = merged.pending;
        showBridges(merged.bridges);
      }
      if (background) setRefreshing(false);
      else setLoading(false);
    },
    [showBridges],
  );

  useEffect(() => {
    void load(false);
    const timer = setInterval(() => void load(true), TAILSCALE_POLL_MS);
    return () => clearInterval(timer);
  }, [load]);

  const options = useMemo(() => sourceOptions(ready, bridges), [ready, bridges]);
  const suggested = useMemo(() => suggestedListenPort(config.tailscaleBridgePort, bridges), [config, bridges]);

  useEffect(() => {
    if (options.length === 0) setSelectedSource(null);
    else if (!options.some((d) => d.serial === selectedSource)) setSelectedSource(options[0].serial);
  }, [options, selectedSource]);

  useEffect(() => {
    if (!portEdited) setListenPort(String(config.tailscaleBridgePort ?? 5555));
  }, [config.tailscaleBridgePort, portEdited]);

  useEffect(() => {
    if (!portEdited && selectedSource) setListenPort(String(suggested));
  }, [selectedSource, suggested, portEdited]);

  async function startBridge() {
    setStarting(true);
    try {
      const source = ready.find((d) => d.serial === selectedSource);
      const target = startTarget(manualTarget, source);
      let host: string | null = null;
      if (target && "host" in target) {
        host = target.host;
      } else if (target) {
        const reply = await commands.enableTcpip(target.tcpip, 5555);
        if (!reply.success) throw new Error(reply.message || "tcpip 5555 failed");
      }
      if (!host) {
        toast.error(t("tsBridgeTargetPlaceholder"));
        return;
      }
      const existing = bridgesRef.current.find((b) => b.active && bridgeHostKey(b) === host);
      if (existing) {
        toast.warning(t("tsBridgeAlreadyActive", { port: existing.listenPort }));
        return;
      }
      const port = listenPortToSend(portEdited, listenPort);
      if (port !== null) pending.current.add(port);
      try {
        const started = await commands.startTailscaleBridge(host, port);
        pending.current.add(started.listenPort);
        showBridges(byListenPort([...bridgesRef.current.filter((b) => b.listenPort !== started.listenPort), started]));
        toast.success(t("tsBridgeStarted", { port: started.listenPort }));
      } catch (reason) {
        toast.error(errorText(reason));
      }
    } catch (reason) {
      toast.error(errorText(reason));
    } finally {
      setStarting(false);
    }
  }

  async function stopBridge(port: number) {
    setStoppingPort(port);
    try {
      await commands.stopTailscaleBridge(port);
      pending.current.delete(port);
      showBridges(bridgesRef.current.filter((b) => b.listenPort !== port));
      toast.success(t("tsBridgeStopped"));
    } catch (reason) {
      toast.error(errorText(reason));
    } finally {
      setStoppingPort(null);
    }
  }

  async function tcpip() {
    const serial = selectedSource ?? ready[0]?.serial;
    if (!serial) return;
    try {
      const reply = await commands.enableTcpip(serial, 5555);
      if (reply.success) toast.success(reply.message);
      else toast.warning(reply.message);
    } catch (reason) {
      toast.error(errorText(reason));
    }
  }

  async function copyAddress(port: number) {
    try {
      await copyText(copiedAddress(status?.selfIp, port));
      toast.success(t("tsBridgeCopied"));
    } catch {
      // A clipboard that refuses stays silent.
    }
  }

  async function connectRemote(address: string) {
    setConnecting(true);
    try {
      if (!(await appStore.connectNetworkDevice(address))) return;
      toast.success(t("tsRemoteConnected", { host: address }));
      const current = appStore.getState().config;
      if (current.tailscaleWanPreset ?? true) {
        const preset = current.presets.find((p) => p.id === current.activePresetId) ?? current.presets[0];
        if (!preset) return;
        try {
          await commands.startSession({
            serial: address,
            preset: { ...preset, extraArgs: [...preset.extraArgs, ...wanScrcpyFlags] },
            allowDuplicate: false,
          });
          await appStore.refreshSessions();
        } catch {
          toast.error("Could not start scrcpy");
        }
      } else {
        await appStore.startSession(address);
      }
    } finally {
      setConnecting(false);
    }
  }

  function connectTyped() {
    const address = normalizeRemoteTarget(remoteTarget);
    if (!address) {
      toast.error(t("tsRemoteTargetPlaceholder"));
      return;
    }
    void connectRemote(address);
  }

  const hosts = (config.savedTailscaleHosts ?? []).map(normalizeTailscaleHost);

  function saveHosts(next: SavedTailscaleHost[]) {
    void appStore.saveConfig({ ...appStore.getState().config, savedTailscaleHosts: next });
  }

  function saveHost() {
    const address = normalizeRemoteTarget(remoteTarget);
    if (!address) {
      // The same words as Connect & mirror: the form an address must take.
      toast.error(t("tsRemoteTargetPlaceholder"));
      return;
    }
    const name = remoteLabel.trim();
    const entry: SavedTailscaleHost = name ? { name, address } : { address };
    const known = hosts.some((h) => h.address === address);
    saveHosts(known ? hosts.map((h) => (h.address === address ? entry : h)) : [...hosts, entry]);
  }

  function renameHost(host: SavedTailscaleHost) {
    const answer = window.prompt(t("tsRemoteRenameHost", { host: host.address }), host.name ?? "");
    if (answer === null) return;
    const name = answer.trim();
    saveHosts(hosts.map((h) => (h.address === host.address ? (name ? { name, address: h.address } : { address: h.address }) : h)));
  }

  function pickPeer(peer: TailscalePeer) {
    if (!peer.online || !peer.ipv4) return;
    setRemoteTarget(peerTarget(peer.ipv4, remoteTarget));
    setRemoteLabel(peerLabel(peer));
  }

  return (
    <div className="mx-auto flex max-w-5xl flex-col gap-4 p-4">
      <SectionHeader
        title={t("navTailscale")}
        description={t("hintTailscale")}
        action={
          <Button icon={RefreshCw} loading={loading && !status} onClick={() => void load(false)}>
            {t("refresh")}
          </Button>
        }
      />
      <StatusBanner status={status} />
      <StatusCard status={status} loading={loading} refreshing={refreshing} />
      <BridgeCard
        ready={ready}
        options={options}
        selectedSource={selectedSource}
        onSelectSource={setSelectedSource}
        manualTarget={manualTarget}
        onManualTarget={setManualTarget}
        listenPort={listenPort}
        onListenPort={(text) => {
          setPortEdited(true);
          setListenPort(text);
        }}
        bridges={bridges}
        selfIp={status?.selfIp ?? null}
        starting={starting}
        stoppingPort={stoppingPort}
        onStart={() => void startBridge()}
        onStop={(port) => void stopBridge(port)}
        onCopy={(port) => void copyAddress(port)}
        onTcpip={() => void tcpip()}
      />
      <RemoteCard
        target={remoteTarget}
        onTarget={setRemoteTarget}
        label={remoteLabel}
        onLabel={setRemoteLabel}
        connecting={connecting}
        onConnect={connectTyped}
        onSaveHost={saveHost}
        hosts={hosts}
        onPickHost={(host) => {
          setRemoteTarget(host.address);
          setRemoteLabel(host.name ?? "");
          void connectRemote(host.address);
        }}
        onRenameHost={renameHost}
        onRemoveHost={(host) => saveHosts(hosts.filter((h) => h.address !== host.address))}
        peers={status?.peers ?? []}
        onPickPeer={pickPeer}
        wanPreset={config.tailscaleWanPreset ?? true}
        onWanPreset={(on) => void appStore.saveConfig({ ...appStore.getState().config, tailscaleWanPreset: on })}
      />
      <GuidesCard />
    </div>
  );
}
