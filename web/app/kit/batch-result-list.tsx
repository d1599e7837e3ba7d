import { hardwareSerialText } from "../helpers";
import type { BatchResult, Device } from "../types";
import { cn } from "./cn";

/** Per-device results; `devices` (the caller's device list) names each known device's hardware serial. */
export function BatchResultList({ results, devices = [] }: { results: BatchResult[]; devices?: readonly Device[] }) {
  if (results.length === 0) return null;
  return (
    <div className="space-y-1.5">
      {results.map((result, index) => {
        const device = devices.find((d) => d.serial === result.serial);
        return (
          <div
            key={`${result.serial}-${index}`}
            className={cn(
              "rounded-xl border px-3 py-2",
              result.success ? "border-emerald-500/20 bg-emerald-500/5" : "border-red-500/25 bg-red-500/[0.06]",
            )}
          >
            <div className="flex flex-wrap items-center gap-2">
              <span
                aria-hidden
                className={cn("h-1.5 w-1.5 rounded-full", result.success ? "bg-emerald-400" : "bg-red-400")}
              />
              <span className="font-mono text-[11px] text-text">{result.serial}</span>
              {device ? (
                <span className="font-mono text-[10px] text-muted">Serial {hardwareSerialText(device)}</span>
              ) : null}
              <span className={cn("text-[11px]", result.success ? "text-emerald-300" : "text-red-300")}>
                {result.message}
              </span>
            </div>
            {result.output ? (
              <pre className="mt-1 max-h-28 overflow-auto rounded-lg bg-black/25 px-2 py-1.5 font-mono text-[10px] break-words whitespace-pre-wrap text-slate-400">
                {result.output}
              </pre>
            ) : null}
          </div>
        );
      })}
    </div>
  );
}
