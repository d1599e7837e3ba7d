import { Radio, Zap } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { commands } from "../../app/commands";
import { errorText, isReady, pluralize } from "../../app/helpers";
import { Button, Card, Checkbox, SectionHeader, cn } from "../../app/kit";
import type { Device, InputAction, KeymapProfile } from "../../app/types";
import { bindingKinds } from "./binding-editor";
import {
  AIM_INTERVAL_MS,
  aimAction,
  bindingChipLabel,
  describeInputAction,
  effectiveTargets,
  isJoystickKey,
  joystickAction,
  joystickDirection,
  mouseButtonName,
  padBindings,
  pressAction,
  relayOutcome,
} from "./logic";

interface Activity {
  id: number;
  text: string;
  ok: boolean;
}

export function LiveInputPad({
  profile,
  devices,
  selected,
  aliases,
}: {
  profile: KeymapProfile;
  devices: readonly Device[];
  selected: readonly string[];
  aliases: Record<string, string>;
}) {
  const [padList, setPadList] = useState<string[]>(() => [...selected]);
  const [armed, setArmed] = useState(false);
  const [activity, setActivity] = useState<Activity[]>([]);
  const held = useRef(new Set<string>());
  const aiming = useRef(false);
  const lastAim = useRef(0);
  const nextId = useRef(1);
  const padRef = useRef<HTMLDivElement>(null);

  // An emptied list takes the store's selection again.
  useEffect(() => {
    if (padList.length === 0 && selected.length > 0) setPadList([...selected]);
  }, [padList, selected]);

  const ready = devices.filter(isReady);
  const targets = effectiveTargets(padList, devices);
  const pad = useMemo(() => padBindings(profile), [profile]);

  function log(text: string, ok: boolean) {
    const id = nextId.current++;
    setActivity((list) => [{ id, text, ok }, ...list].slice(0, 6));
  }

  function send(action: InputAction) {
    if (targets.length === 0) {
      log("No target device selected", false);
      return;
    }
    const text = describeInputAction(action);
    commands
      .relayInput({ serials: targets, action, coordinateMode: profile.coordinateMode })
      .then((results) => {
        const outcome = relayOutcome(text, results);
        log(outcome.text, outcome.ok);
      })
      .catch((reason) => log(errorText(reason), false));
  }

  function sendStick() {
    if (!pad.joystick) return;
    const action = joystickAction(pad.joystick, joystickDirection(held.current, pad.joystick.keys));
    if (action) send(action);
  }

  function onKeyDown(e: KeyboardEvent<HTMLDivElement>) {
    if (!armed) return;
    if (e.key === "Escape") {
      setArmed(false);
      return;
    }
    const joystick = isJoystickKey(pad, e.code);
    const binding = pad.byKey.get(e.code) ?? pad.byKey.get(e.key);
    if (!joystick && !binding) return;
    e.preventDefault();
    if (e.repeat) return;
    if (joystick) {
      held.current.add(e.code);
      sendStick();
      return;
    }
    const action = binding ? pressAction(binding) : null;
    if (action) send(action);
  }

  function onKeyUp(e: KeyboardEvent<HTMLDivElement>) {
    if (!armed || !held.current.has(e.code)) return;
    held.current.delete(e.code);
    e.preventDefault();
    sendStick();
  }

  function onMouseDown(e: MouseEvent<HTMLDivElement>) {
    if (!armed) return;
    padRef.current?.focus();
    const binding = pad.byKey.get(mouseButtonName(e.button));
    if (!binding) return;
    e.preventDefault();
    if (binding.type === "aim") {
      aiming.current = true;
      return;
    }
    const action = pressAction(binding);
    if (action) send(action);
  }

  function onMouseMove(e: MouseEvent<HTMLDivElement>) {
    if (!armed || !aiming.current || !pad.aim) return;
    const now = performance.now();
    if (now - lastAim.current < AIM_INTERVAL_MS) return;
    lastAim.current = now;
    const box = e.currentTarget.getBoundingClientRect();
    const action = aimAction(pad.aim, e.movementX, e.movementY, box.width, box.height);
    if (action) send(action);
  }

  function toggleArmed() {
    setArmed((a) => !a);
    requestAnimationFrame(() => padRef.current?.focus());
  }

  const noTarget = targets.length === 0;
  return (
    <Card className="space-y-4 p-4" data-testid="live-input-pad">
      <SectionHeader
        title="Live input relay"
        description="Focus the pad, press mapped keys or mouse buttons, and Velmaro injects taps and swipes through adb."
        action={
          <Button
            variant={armed ? "danger" : "primary"}
            icon={Radio}
            disabled={profile.bindings.length === 0 || noTarget}
            onClick={toggleArmed}
          >
            {armed ? "Disarm capture" : "Arm capture"}
          </Button>
        }
      />
      <div className="grid gap-4 md:grid-cols-[220px_minmax(0,1fr)]">
        <div className="space-y-2">
          <h3 className="text-[11px] font-semibold tracking-wider text-muted uppercase">Target devices</h3>
          <div className="max-h-40 space-y-1.5 overflow-y-auto">
            {ready.length === 0 ? <p className="text-xs text-muted">No ready devices.</p> : null}
            {ready.map((d) => (
              <Checkbox
                key={d.serial}
                checked={padList.includes(d.serial)}
                onChange={(on) =>
                  setPadList((list) => (on ? [...list, d.serial] : list.filter((s) => s !== d.serial)))
                }
                label={aliases[d.serial] ?? d.alias ?? <span className="font-mono">{d.serial}</span>}
              />
            ))}
          </div>
          {padList.length === 0 && ready.length > 0 ? (
            <p className="text-[11px] text-amber-300">No explicit targets; broadcasting to all ready devices.</p>
          ) : null}
          {profile.coordinateMode === "normalized" ? (
            <p className="text-[11px] text-muted">
              Coordinates are normalized (0–1). The backend converts them with the device resolution at send time.
            </p>
          ) : null}
        </div>
        <div
          ref={padRef}
          tabIndex={0}
          data-testid="input-pad"
          data-armed={armed ? "true" : "false"}
          onKeyDown={onKeyDown}
          onKeyUp={onKeyUp}
          onMouseDown={onMouseDown}
          onMouseUp={() => (aiming.current = false)}
          onMouseMove={onMouseMove}
          onMouseLeave={() => {
            aiming.current = false;
            held.current.clear();
          }}
          onContextMenu={(e) => e.preventDefault()}
          className={cn(
            "flex min-h-48 flex-col items-center justify-center gap-2 rounded-2xl border-2 border-dashed p-4 text-center outline-none",
            armed ? "border-accent bg-accent-soft shadow-[inset_0_0_24px_var(--color-accent-soft)]" : "border-border",
          )}
        >
          <Zap size={22} aria-hidden className={cn(armed ? "fill-accent text-accent-text" : "text-muted")} />
          <p className="text-sm font-medium text-text">{armed ? "Capture is armed" : "Click “Arm capture” to begin"}</p>
          <p className="text-xs text-muted">
            {noTarget
              ? "Connect a device first."
              : `Sending to ${pluralize(targets.length, "device")} · ${pluralize(profile.bindings.length, "binding")} · ${profile.coordinateMode}`}
          </p>
          <div className="flex flex-wrap justify-center gap-1.5">
            {profile.bindings.map((b, i) => (
              <span key={i} className="rounded-md border border-border px-1.5 py-0.5 font-mono text-[11px] text-text">
                {bindingChipLabel(b)} <span className="text-muted">{bindingKinds[b.type].label}</span>
              </span>
            ))}
          </div>
          <p className="text-[11px] text-muted">Press Esc inside the pad to disarm.</p>
        </div>
      </div>
      {activity.length > 0 ? (
        <div className="flex flex-wrap gap-1.5" data-testid="pad-activity">
          {activity.map((a) => (
            <span
              key={a.id}
              className={cn(
                "rounded-md border px-1.5 py-0.5 font-mono text-[11px]",
                a.ok ? "border-emerald-500/25 text-emerald-300" : "border-red-500/25 text-red-300",
              )}
            >
              {a.text}
            </span>
          ))}
        </div>
      ) : null}
    </Card>
  );
}
