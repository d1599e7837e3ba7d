import { Copy, TerminalSquare } from "lucide-react";
import { copyText, errorText } from "../../app/helpers";
import { IconButton } from "../../app/kit";
import { toast } from "../../app/toast";
import type { PresetPreview } from "../../app/types";

/** What the live preview holds: the last answer, or the text of the last refusal. */
export type PreviewState = { preview: PresetPreview } | { error: string } | null;

export function CommandPreview({ state }: { state: PreviewState }) {
  if (!state) return null;
  if ("error" in state) {
    // The native side refuses a preset it could not launch; that reason is what the user needs.
    return (
      <div
        data-testid="preset-preview-error"
        className="rounded-xl border border-red-500/30 bg-red-500/10 px-3 py-2 text-xs break-words whitespace-pre-wrap text-red-300"
      >
        {state.error}
      </div>
    );
  }
  const { preview } = state;
  const copy = () => {
    copyText(preview.command).catch((reason: unknown) => toast.error(errorText(reason)));
    toast.success("Command copied");
  };
  return (
    <div data-testid="preset-preview" className="overflow-hidden rounded-xl border border-border bg-black/25">
      <div className="flex items-center justify-between gap-2 border-b border-border px-3 py-1.5">
        <span className="flex items-center gap-2 text-[10px] font-semibold tracking-wider text-text uppercase">
          <TerminalSquare size={14} aria-hidden />
          scrcpy command preview
        </span>
        <IconButton label="Copy command" icon={Copy} onClick={copy} className="h-7 w-7" />
      </div>
      <pre
        data-testid="preset-preview-command"
        className="max-h-44 overflow-y-auto px-3 py-2 font-mono text-[11px] leading-relaxed break-all whitespace-pre-wrap text-teal-200"
      >
        {preview.command}
      </pre>
      {preview.warnings.length > 0 ? (
        <div data-testid="preset-preview-warnings" className="border-t border-amber-500/30 bg-amber-500/10 px-3 py-2 text-[11px] text-amber-300">
          {preview.warnings.map((w, i) => (
            <div key={i}>• {w}</div>
          ))}
        </div>
      ) : null}
      {preview.error ? (
        <div data-testid="preset-preview-refusal" className="border-t border-red-500/30 bg-red-500/10 px-3 py-2 text-[11px] break-words text-red-300">
          {preview.error}
        </div>
      ) : null}
    </div>
  );
}

export function previewFailure(reason: unknown): PreviewState {
  return { error: errorText(reason) };
}
