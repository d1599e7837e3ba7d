import { ArrowDownToLine, Copy, Search, Trash2, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { toast } from "../../app/toast";
import { filterLogs, levelColor, levelFilters, logTime, logsAsText, type LevelFilter } from "../../app/console-lines";
import { copyText } from "../../app/helpers";
import { Button, Checkbox, IconButton, Select, TextInput, cn } from "../../app/kit";
import { appStore, useAppStore } from "../../app/store";

export function ConsolePanel() {
  const logs = useAppStore((s) => s.logs);
  const [level, setLevel] = useState<LevelFilter>("all");
  const [text, setText] = useState("");
  const [follow, setFollow] = useState(true);
  const end = useRef<HTMLDivElement>(null);

  const shown = useMemo(() => filterLogs(logs, level, text), [logs, level, text]);

  useEffect(() => {
    if (follow) end.current?.scrollIntoView({ block: "end" });
  }, [shown.length, follow]);

  async function copyShown() {
    try {
      await copyText(logsAsText(shown));
      toast.success("Console copied");
    } catch {
      toast.error("Could not copy the console");
    }
  }

  return (
    // The panel is dark in every theme, so it draws with the dark theme's text, border and field colours; its header
    // wraps in a narrow window instead of pushing its buttons out of sight.
    <section
      aria-label="Console"
      data-testid="console-panel"
      className={cn(
        "flex h-64 shrink-0 flex-col border-t border-border bg-[#080c11]",
        "[--color-border:#243244] [--color-muted:#93a4b8] [--color-surface-2:#182230] [--color-text:#e7eef7]",
      )}
    >
      <div className="flex flex-wrap items-center gap-2 border-b border-white/5 px-3 py-2">
        <span className="relative flex h-2 w-2 shrink-0">
          <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-emerald-400 opacity-60" />
          <span className="relative inline-flex h-2 w-2 rounded-full bg-emerald-400" />
        </span>
        <span className="text-[11px] font-semibold tracking-wider text-muted uppercase">Console</span>
        <span data-testid="console-count" className="rounded-full bg-white/5 px-2 py-0.5 font-mono text-[10px] text-muted">
          {shown.length}/{logs.length}
        </span>
        <Select
          aria-label="Log level"
          value={level}
          onChange={(e) => setLevel(e.target.value as LevelFilter)}
          className="h-8 w-32 py-1 text-xs"
        >
          {levelFilters.map((l) => (
            <option key={l} value={l}>
              {l === "all" ? "All levels" : l}
            </option>
          ))}
        </Select>
        <div className="relative min-w-44 flex-1">
          <Search size={14} aria-hidden className="pointer-events-none absolute start-2.5 top-1/2 -translate-y-1/2 text-muted" />
          <TextInput
            value={text}
            onChange={(e) => setText(e.target.value)}
            placeholder="Filter output…"
            aria-label="Filter output"
            className="h-8 py-1 ps-8 text-xs"
          />
        </div>
        <div className="ms-auto flex shrink-0 items-center gap-2">
          <Checkbox checked={follow} onChange={setFollow} label="Follow" className="text-xs" />
          <IconButton
            label="Scroll to latest"
            icon={ArrowDownToLine}
            onClick={() => end.current?.scrollIntoView({ block: "end", behavior: "smooth" })}
          />
          <IconButton label="Copy console" icon={Copy} onClick={() => void copyShown()} />
          <IconButton label="Clear console" icon={Trash2} onClick={() => appStore.clearLogs()} />
          <Button variant="ghost" size="icon" aria-label="Hide console" onClick={() => appStore.setConsoleOpen(false)}>
            <X size={16} aria-hidden />
          </Button>
        </div>
      </div>
      <div className="console-scroll flex-1 overflow-y-auto px-3 py-2 font-mono text-[11px] leading-relaxed">
        {logs.length === 0 ? (
          <p className="py-6 text-center text-muted">
            No engine output yet. Commands, adb calls and scrcpy sessions appear here.
          </p>
        ) : shown.length === 0 ? (
          <p className="py-6 text-center text-muted">No lines match the current filter.</p>
        ) : (
          shown.map((entry, index) => (
            <div key={`${entry.id}-${index}`} data-testid="console-row" className="flex gap-3 rounded px-1 hover:bg-white/[0.03]">
              <span className="shrink-0 text-slate-400">{logTime(entry.timestamp)}</span>
              <span className="w-14 shrink-0 uppercase" style={{ color: levelColor(entry.level) }}>
                {entry.level}
              </span>
              <span className="w-20 shrink-0 truncate text-muted">{entry.scope}</span>
              <span
                data-testid="console-message"
                className="min-w-0 flex-1 break-words whitespace-pre-wrap"
                style={{ color: level === "all" ? "var(--color-slate-300)" : levelColor(entry.level) }}
              >
                {entry.message}
              </span>
            </div>
          ))
        )}
        <div ref={end} aria-hidden />
      </div>
    </section>
  );
}
