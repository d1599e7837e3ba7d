import { AlertTriangle, Check, Copy, Download, FileJson, Gamepad2, Keyboard, Plus, Save, Star, Trash2, Upload } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { commands } from "../../app/commands";
import { newKeymap } from "../../app/defaults";
import { copyText, errorText, pluralize } from "../../app/helpers";
import {
  Badge,
  Button,
  Card,
  Checkbox,
  EmptyState,
  Field,
  IconButton,
  Select,
  TextArea,
  TextInput,
  cn,
} from "../../app/kit";
import { appStore, useAppStore } from "../../app/store";
import { toast } from "../../app/toast";
import type { CoordinateMode, KeymapProfile } from "../../app/types";
import { BindingEditor, bindingKinds } from "./binding-editor";
import { LiveInputPad } from "./live-pad";
import {
  exportFileName,
  newBinding,
  openProfile,
  resolveSelection,
  rowSubtitle,
  selectionAfterDelete,
  validateKeymapProfile,
  withBinding,
  withoutBinding,
  type BindingType,
} from "./logic";

const keymapFilter = [{ name: "Keymap JSON", extensions: ["json"] }];
const bindingTypes: BindingType[] = ["tap", "swipe", "joystick", "aim"];

export default function KeymapsView() {
  const keymaps = useAppStore((s) => s.config.keymaps);
  const activeKeymapId = useAppStore((s) => s.config.activeKeymapId);
  const aliases = useAppStore((s) => s.config.aliases);
  const devices = useAppStore((s) => s.devices);
  const selected = useAppStore((s) => s.selected);

  const [selectedId, setSelectedId] = useState<string | null>(() => activeKeymapId ?? keymaps[0]?.id ?? null);
  const [working, setWorking] = useState<KeymapProfile>(() => keymaps[0] ?? newKeymap());
  // A "New keymap" lives only here, unsaved, until its first save puts it in the list.
  const [draft, setDraft] = useState<KeymapProfile | null>(null);
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);

  const keymapsRef = useRef(keymaps);
  keymapsRef.current = keymaps;

  useEffect(() => {
    if (draft && draft.id === selectedId) return;
    const open = openProfile(keymapsRef.current, selectedId);
    if (!open) return;
    setWorking(open);
    if (open.id !== selectedId) setSelectedId(open.id);
    setDirty(false);
  }, [selectedId, draft]);

  useEffect(() => {
    if (draft && keymaps.some((k) => k.id === draft.id)) setDraft(null); // saved: now a listed profile
    if (draft && draft.id === selectedId) return;
    const next = resolveSelection(selectedId, keymaps, activeKeymapId);
    if (next !== selectedId) setSelectedId(next);
  }, [keymaps, activeKeymapId, selectedId, draft]);

  const issues = validateKeymapProfile(working);
  const isActive = working.id === activeKeymapId;
  const stored = keymaps.find((k) => k.id === working.id);

  function change(next: KeymapProfile) {
    setWorking(next);
    setDirty(true);
  }

  function createNew() {
    const profile = newKeymap({ name: `Keymap ${keymaps.length + 1}` });
    setDraft(profile);
    setSelectedId(profile.id);
    setWorking(profile);
    setDirty(true);
  }

  async function save() {
    if (issues.length > 0) {
      toast.error(issues[0]);
      return;
    }
    setSaving(true);
    const ok = await appStore.saveKeymap(working);
    setSaving(false);
    if (ok) setDirty(false);
  }

  async function remove() {
    if (!stored) {
      // An unsaved new keymap is only dropped.
      setDraft(null);
      setSelectedId(resolveSelection(null, keymaps, activeKeymapId));
      return;
    }
    if (!window.confirm(`Delete keymap "${stored.name}"?`)) return;
    const before = keymaps;
    await appStore.deleteKeymap(stored.id);
    setSelectedId(selectionAfterDelete(before, stored.id));
  }

  function makeActive() {
    void appStore.setActiveKeymap(working.id);
  }

  async function importFile() {
    try {
      const path = await commands.openFileDialog({ multiple: false, directory: false, filters: keymapFilter });
      if (typeof path === "string") await appStore.importKeymap(path);
    } catch (reason) {
      toast.error(errorText(reason));
    }
  }

  async function exportFile() {
    try {
      const path = await commands.saveFileDialog({ defaultPath: exportFileName(working.name), filters: keymapFilter });
      if (!path) return;
      await commands.exportKeymap(working, path);
      toast.success("Keymap exported");
    } catch (reason) {
      toast.error(errorText(reason));
    }
  }

  function copyJson() {
    void copyText(JSON.stringify(working, null, 2)).catch(() => undefined);
    toast.success("Keymap JSON copied");
  }

  if (keymaps.length === 0 && !draft) {
    return (
      <EmptyState
        icon={Keyboard}
        title="No keymap profiles"
        description="Create a profile to map keyboard and mouse input to Android taps, swipes and joysticks."
        className="mx-auto mt-6 max-w-xl"
        action={
          <Button variant="primary" icon={Plus} onClick={createNew}>
            New keymap
          </Button>
        }
      />
    );
  }

  const rows = draft ? [...keymaps, draft] : keymaps;
  return (
    <div data-testid="keymaps-view" className="space-y-4">
      <div className="grid gap-4 min-[1280px]:grid-cols-[280px_minmax(0,1fr)]">
        <Card className="h-fit p-3">
          <div className="mb-3 flex items-center justify-between gap-2 px-1">
            <div>
              <h2 className="text-sm font-semibold text-text">Keymaps</h2>
              <p className="text-[11px] text-muted">{pluralize(keymaps.length, "profile")}</p>
            </div>
            <Button size="sm" icon={Plus} onClick={createNew}>
              New
            </Button>
          </div>
          <div className="max-h-[60vh] space-y-1 overflow-y-auto" data-testid="keymap-list">
            {rows.map((k) => {
              const open = k.id === working.id;
              return (
                <button
                  key={k.id}
                  type="button"
                  data-keymap-id={k.id}
                  aria-current={open ? "true" : undefined}
                  onClick={() => setSelectedId(k.id)}
                  className={cn(
                    "flex w-full items-center gap-3 rounded-xl px-2.5 py-2 text-left transition",
                    open ? "bg-[var(--color-accent-soft)]" : "hover:bg-surface-2",
                  )}
                >
                  <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-surface-2 text-muted">
                    <Keyboard size={16} aria-hidden />
                  </span>
                  <span className="min-w-0 flex-1">
                    <span className="flex items-center gap-1.5">
                      <span className="truncate text-sm font-medium text-text">{k.name}</span>
                      {k.id === activeKeymapId ? (
                        <Star size={12} aria-label="Active keymap" className="shrink-0 fill-accent text-accent-text" />
                      ) : null}
                    </span>
                    <span className="block truncate text-[11px] text-muted">{rowSubtitle(k)}</span>
                  </span>
                </button>
              );
            })}
          </div>
          <div className="mt-3 flex flex-wrap gap-1">
            <Button size="sm" variant="ghost" icon={Download} onClick={() => void importFile()}>
              Import JSON
            </Button>
            <Button size="sm" variant="ghost" icon={Upload} onClick={() => void exportFile()}>
              Export current
            </Button>
          </div>
        </Card>

        <Card className="min-w-0 overflow-hidden" data-testid="keymap-editor">
          <div
            className="flex flex-wrap items-start justify-between gap-3 border-b border-border px-4 py-3"
            style={{ background: "linear-gradient(135deg, var(--color-accent-soft), transparent 70%)" }}
          >
            <div className="min-w-0">
              <div className="flex flex-wrap items-center gap-2">
                <h2 className="truncate text-base font-semibold text-text" data-testid="keymap-title">
                  {working.name}
                </h2>
                {isActive ? (
                  <Badge tone="accent">
                    <Star size={11} aria-hidden className="fill-current" />
                    Active
                  </Badge>
                ) : null}
                {dirty ? <Badge tone="warning">Unsaved</Badge> : null}
                {issues.length > 0 ? <Badge tone="danger">{pluralize(issues.length, "issue")}</Badge> : null}
              </div>
              <p className="mt-0.5 text-xs text-muted">
                In-app capture maps PC input to adb taps — it works alongside scrcpy or with the window hidden.
              </p>
            </div>
            <div className="flex flex-wrap items-center gap-2">
              {!isActive ? (
                <Button size="sm" icon={Star} onClick={makeActive} disabled={!stored}>
                  Set active
                </Button>
              ) : null}
              <IconButton label="Copy keymap JSON" icon={Copy} onClick={copyJson} />
              <IconButton label="Delete keymap" icon={Trash2} onClick={() => void remove()} />
              <Button
                size="sm"
                variant="primary"
                icon={Save}
                loading={saving}
                disabled={issues.length > 0}
                onClick={() => void save()}
                data-testid="keymap-save"
              >
                Save
              </Button>
            </div>
          </div>

          <div className="space-y-4 p-4">
            <div className="grid gap-3 md:grid-cols-3">
              <Field label="Name" htmlFor="keymap-name" className="md:col-span-2">
                <TextInput id="keymap-name" value={working.name} onChange={(e) => change({ ...working, name: e.target.value })} />
              </Field>
              <Field label="Coordinate mode" htmlFor="keymap-mode">
                <Select
                  id="keymap-mode"
                  value={working.coordinateMode}
                  onChange={(e) => change({ ...working, coordinateMode: e.target.value as CoordinateMode })}
                >
                  <option value="normalized">Normalized (0–1)</option>
                  <option value="absolute">Absolute pixels</option>
                </Select>
              </Field>
              <Field
                label="Device filter"
                hint="Optional serial; leave empty for all devices."
                htmlFor="keymap-serial"
                className="md:col-span-3"
              >
                <TextInput
                  id="keymap-serial"
                  placeholder="Any device"
                  value={working.deviceSerial ?? ""}
                  onChange={(e) => change({ ...working, deviceSerial: e.target.value.trim() || null })}
                />
              </Field>
              <Field label="Notes" htmlFor="keymap-notes" className="md:col-span-3">
                <TextArea
                  id="keymap-notes"
                  className="min-h-16"
                  placeholder="Layout notes, game, recommended resolution…"
                  value={working.notes ?? ""}
                  onChange={(e) => change({ ...working, notes: e.target.value || null })}
                />
              </Field>
            </div>

            <div className="flex flex-wrap items-center justify-between gap-2">
              <div className="flex items-center gap-2">
                <h3 className="text-sm font-semibold text-text">Bindings</h3>
                <Badge>{working.bindings.length}</Badge>
              </div>
              <div className="flex flex-wrap gap-2">
                {bindingTypes.map((type) => (
                  <Button
                    key={type}
                    size="sm"
                    icon={bindingKinds[type].icon}
                    data-testid={`add-${type}`}
                    onClick={() => change({ ...working, bindings: [...working.bindings, newBinding(type)] })}
                  >
                    {bindingKinds[type].label}
                  </Button>
                ))}
              </div>
            </div>

            {working.bindings.length === 0 ? (
              <EmptyState
                icon={Gamepad2}
                title="No bindings yet"
                description="Add a tap, swipe, joystick or aim binding. Normalized coordinates scale across device resolutions."
              />
            ) : (
              <div className="space-y-3">
                {working.bindings.map((b, i) => (
                  <BindingEditor
                    key={i}
                    binding={b}
                    index={i}
                    mode={working.coordinateMode}
                    onChange={(next) => change(withBinding(working, i, next))}
                    onRemove={() => change(withoutBinding(working, i))}
                  />
                ))}
              </div>
            )}

            {issues.length > 0 ? (
              <div className="rounded-xl border border-amber-500/30 bg-amber-500/10 p-3 text-xs text-amber-200" data-testid="keymap-issues">
                <p className="mb-1 flex items-center gap-1.5 font-semibold">
                  <AlertTriangle size={14} aria-hidden />
                  Fix {pluralize(issues.length, "issue")} before saving
                </p>
                {issues.map((issue, i) => (
                  <p key={i}>• {issue}</p>
                ))}
              </div>
            ) : (
              <p className="flex items-center gap-1.5 text-xs text-emerald-300">
                <Check size={14} aria-hidden />
                Keymap is valid.
              </p>
            )}
          </div>

          <div className="flex flex-wrap items-center justify-between gap-3 border-t border-border px-4 py-3">
            <Checkbox
              label="Active keymap"
              checked={isActive}
              disabled={!stored}
              onChange={(checked) => {
                if (checked) makeActive();
              }}
            />
            <div className="flex items-center gap-2">
              <Button size="sm" variant="ghost" icon={FileJson} onClick={() => void exportFile()}>
                Export
              </Button>
              <Button size="sm" variant="primary" loading={saving} disabled={issues.length > 0} onClick={() => void save()}>
                {dirty ? "Save changes" : "Saved"}
              </Button>
            </div>
          </div>
        </Card>
      </div>
      <LiveInputPad profile={working} devices={devices} selected={selected} aliases={aliases} />
    </div>
  );
}
