import { Pencil, Save, Trash2 } from "lucide-react";
import { useI18n } from "../../app/i18n";
import { Badge, Button, Card, Field, IconButton, TextInput, Toggle } from "../../app/kit";
import { cn } from "../../app/kit";
import type { SavedTailscaleHost, TailscalePeer } from "../../app/types";

export interface RemoteCardProps {
  target: string;
  onTarget: (text: string) => void;
  label: string;
  onLabel: (text: string) => void;
  connecting: boolean;
  onConnect: () => void;
  onSaveHost: () => void;
  hosts: SavedTailscaleHost[];
  onPickHost: (host: SavedTailscaleHost) => void;
  onRenameHost: (host: SavedTailscaleHost) => void;
  onRemoveHost: (host: SavedTailscaleHost) => void;
  peers: TailscalePeer[];
  onPickPeer: (peer: TailscalePeer) => void;
  wanPreset: boolean;
  onWanPreset: (on: boolean) => void;
}

export function RemoteCard(props: RemoteCardProps) {
  const { t } = useI18n();
  const onEnter = (e: React.KeyboardEvent) => {
    if (e.key === "Enter") props.onConnect();
  };
  return (
    <Card className="p-4">
      <h3 className="text-sm font-semibold text-text">{t("tsRemoteTitle")}</h3>
      <p className="mt-0.5 mb-3 text-xs leading-relaxed text-muted">{t("tsRemoteDescription")}</p>
      <div className="flex flex-wrap items-end gap-2">
        <Field label={t("tsRemoteTargetPlaceholder")} htmlFor="ts-remote-target" className="min-w-48 flex-1">
          <TextInput
            id="ts-remote-target"
            placeholder={t("tsRemoteTargetPlaceholder")}
            value={props.target}
            onChange={(e) => props.onTarget(e.target.value)}
            onKeyDown={onEnter}
          />
        </Field>
        <Field label={t("tsRemoteHostLabel")} htmlFor="ts-remote-label" className="min-w-40 flex-1">
          <TextInput
            id="ts-remote-label"
            placeholder={t("tsRemoteHostLabelPlaceholder")}
            value={props.label}
            onChange={(e) => props.onLabel(e.target.value)}
            onKeyDown={onEnter}
          />
        </Field>
        <Button variant="primary" loading={props.connecting} onClick={props.onConnect}>
          {props.connecting ? t("tsRemoteConnecting") : t("tsRemoteConnect")}
        </Button>
        <Button variant="secondary" icon={Save} disabled={props.target.trim() === ""} onClick={props.onSaveHost}>
          {t("tsRemoteSaveHost")}
        </Button>
      </div>

      {props.hosts.length > 0 ? (
        <div className="mt-4">
          <p className="mb-2 text-[11px] font-semibold tracking-wider text-muted uppercase">{t("tsRemoteSavedHosts")}</p>
          <div className="flex flex-wrap gap-2">
            {props.hosts.map((host) => (
              <div
                key={host.address}
                className="flex items-center gap-1 rounded-xl border border-border bg-surface-2 ps-3 pe-1 py-1"
              >
                <button type="button" className="group flex items-center gap-2 text-sm" onClick={() => props.onPickHost(host)}>
                  {host.name ? <span className="font-medium text-text">{host.name}</span> : null}
                  <span className={cn("font-mono group-hover:text-accent-text", host.name ? "text-muted" : "text-text")}>
                    {host.address}
                  </span>
                </button>
                <IconButton
                  label={t("tsRemoteRenameHost", { host: host.address })}
                  icon={Pencil}
                  onClick={() => props.onRenameHost(host)}
                />
                <IconButton
                  label={t("tsRemoteRemoveHost", { host: host.address })}
                  icon={Trash2}
                  onClick={() => props.onRemoveHost(host)}
                />
              </div>
            ))}
          </div>
        </div>
      ) : null}

      {props.peers.length > 0 ? (
        <div className="mt-4">
          <p className="mb-2 text-xs text-muted">{t("tsPeerPickHint")}</p>
          <div className="grid gap-2 md:grid-cols-2">
            {props.peers.map((peer) => {
              const usable = peer.online && !!peer.ipv4;
              return (
                <button
                  key={peer.id}
                  type="button"
                  disabled={!usable}
                  onClick={() => props.onPickPeer(peer)}
                  className={cn(
                    "flex items-center justify-between gap-2 rounded-xl border border-border bg-surface-2 px-3 py-2 text-start",
                    usable ? "hover:border-accent/60" : "opacity-50",
                  )}
                >
                  <span className="min-w-0">
                    <span className="block truncate text-sm font-medium text-text">
                      {peer.hostName || peer.dnsName || "—"}
                    </span>
                    <span className="block truncate font-mono text-[11px] text-muted">
                      {peer.ipv4 ?? "—"} · {peer.os ?? "?"}
                    </span>
                  </span>
                  <span className="flex shrink-0 items-center gap-1">
                    {peer.isShared ? <Badge tone="info">{t("tsShared")}</Badge> : null}
                    {peer.online ? <Badge tone="success">{t("tsOnline")}</Badge> : <Badge>{t("tsOffline")}</Badge>}
                  </span>
                </button>
              );
            })}
          </div>
        </div>
      ) : null}

      <div className="mt-4">
        <Toggle
          checked={props.wanPreset}
          onChange={props.onWanPreset}
          label={t("tsRemoteWanPreset")}
          description={t("tsRemoteWanPresetHint")}
        />
      </div>
    </Card>
  );
}
