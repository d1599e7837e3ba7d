import { Copy, Play, Square } from "lucide-react";
import { useI18n } from "../../app/i18n";
import { Badge, Button, Card, Field, NumberInput, Select, TextInput, readNumber } from "../../app/kit";
import { deviceDisplayName } from "../../app/helpers";
import type { BridgeStatus, Device } from "../../app/types";
import { bridgeAddress, bridgeHostKey, deviceHostKey, sourceSuffix } from "./logic";

export interface BridgeCardProps {
  ready: Device[];
  options: Device[];
  selectedSource: string | null;
  onSelectSource: (serial: string) => void;
  manualTarget: string;
  onManualTarget: (text: string) => void;
  listenPort: string;
  onListenPort: (text: string) => void;
  bridges: BridgeStatus[];
  selfIp: string | null;
  starting: boolean;
  stoppingPort: number | null;
  onStart: () => void;
  onStop: (port: number) => void;
  onCopy: (port: number) => void;
  onTcpip: () => void;
}

export function BridgeCard(props: BridgeCardProps) {
  const { t } = useI18n();
  const active = props.bridges.filter((b) => b.active);
  const errors = active.filter((b) => b.lastError);
  const hasReady = props.ready.length > 0;
  return (
    <Card className="p-4">
      <h3 className="text-sm font-semibold text-text">{t("tsBridgeTitle")}</h3>
      <p className="mt-0.5 mb-3 text-xs leading-relaxed text-muted">{t("tsBridgeDescription")}</p>
      <div className="grid gap-3 md:grid-cols-2">
        {hasReady ? (
          <Field label={t("tsBridgeSource")} htmlFor="ts-bridge-source">
            <Select
              id="ts-bridge-source"
              value={props.selectedSource ?? ""}
              onChange={(e) => props.onSelectSource(e.target.value)}
            >
              {props.options.map((d) => (
                <option key={d.serial} value={d.serial}>
                  {deviceDisplayName(d.serial, d.model, d.alias)}
                  {sourceSuffix(d)} ({d.connection})
                </option>
              ))}
            </Select>
          </Field>
        ) : null}
        <Field label={t("tsBridgeListenPort")} htmlFor="ts-bridge-port">
          <div className="flex items-center gap-2">
            <div className="min-w-0 flex-1 space-y-1.5">
              <NumberInput
                id="ts-bridge-port"
                min={1}
                max={65535}
                hold
                whole
                placeholder="auto (5555, 5556, ...)"
                value={readNumber(props.listenPort)}
                onChange={(port) => props.onListenPort(port === null ? "" : String(port))}
              />
            </div>
            {hasReady ? (
              <Button size="sm" variant="secondary" onClick={props.onTcpip}>
                tcpip 5555
              </Button>
            ) : null}
          </div>
        </Field>
        {!hasReady ? (
          <Field label={t("tsBridgeSource")} htmlFor="ts-bridge-target">
            <TextInput
              id="ts-bridge-target"
              placeholder={t("tsBridgeTargetPlaceholder")}
              value={props.manualTarget}
              onChange={(e) => props.onManualTarget(e.target.value)}
            />
          </Field>
        ) : null}
      </div>
      <div className="mt-3 flex flex-wrap items-center gap-2">
        <Button variant="primary" icon={Play} loading={props.starting} onClick={props.onStart}>
          {t("tsBridgeStart")}
        </Button>
        {active.length === 0 ? <Badge>{t("tsBridgeIdle")}</Badge> : null}
      </div>
      {active.length > 0 ? (
        <ul className="mt-3 space-y-2">
          {active.map((bridge) => {
            const device = props.ready.find((d) => deviceHostKey(d) === bridgeHostKey(bridge));
            const host = bridge.targetHost ?? bridge.targetIp ?? "—";
            return (
              <li
                key={bridge.listenPort}
                className="flex flex-wrap items-center gap-2 rounded-xl border border-border bg-surface-2 px-3 py-2"
              >
                {device ? (
                  <span className="text-sm font-medium text-text">
                    {deviceDisplayName(device.serial, device.model, device.alias)}
                  </span>
                ) : null}
                <Badge tone="success">{t("tsBridgeActive")}</Badge>
                <span className="font-mono text-sm text-text">{bridgeAddress(props.selfIp, bridge.listenPort)}</span>
                <Button
                  size="sm"
                  variant="ghost"
                  icon={Copy}
                  aria-label={t("tsBridgeCopied")}
                  onClick={() => props.onCopy(bridge.listenPort)}
                >
                  {t("copy")}
                </Button>
                <Badge tone="info">
                  {t("tsBridgeTargetLabel")}: {host}
                  {bridge.targetPort !== null ? `:${bridge.targetPort}` : ""}
                </Badge>
                <Badge>
                  {t("tsBridgeConnections")}: {bridge.activeConnections}
                </Badge>
                <Button
                  size="sm"
                  variant="danger"
                  icon={Square}
                  loading={props.stoppingPort === bridge.listenPort}
                  onClick={() => props.onStop(bridge.listenPort)}
                >
                  {t("tsBridgeStop")}
                </Button>
              </li>
            );
          })}
        </ul>
      ) : null}
      {errors.length > 0 ? (
        <p className="mt-2 text-xs text-red-400">
          {t("tsBridgeLastError")}: {errors.map((b) => `${b.listenPort} → ${b.lastError}`).join("; ")}
        </p>
      ) : null}
    </Card>
  );
}
