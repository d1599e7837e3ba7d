import type { CommandLayer } from "./commands";
import { errorText, fileBaseName, isReady } from "./helpers";
import type { Translate } from "./helpers";
import type { Device } from "./types";

export interface DropNotifier {
  success(message: string): void;
  error(message: string): void;
}

/** Installs dropped APKs and pushes every other path to the target device, one after the other. */
export async function sendDroppedFiles(
  paths: readonly string[],
  target: { activeSerial: string | null; devices: readonly Device[] },
  deps: { commands: Pick<CommandLayer, "installApk" | "pushFile">; notify: DropNotifier; t: Translate },
): Promise<void> {
  if (paths.length === 0) return;
  const serial = target.activeSerial ?? target.devices.find(isReady)?.serial ?? null;
  if (!serial) {
    deps.notify.error(deps.t("selectReadyDeviceFirst"));
    return;
  }
  let installed = 0;
  let pushed = 0;
  for (const path of paths) {
    const apk = path.toLowerCase().endsWith(".apk");
    try {
      if (apk) {
        await deps.commands.installApk(serial, path);
        installed += 1;
      } else {
        await deps.commands.pushFile(serial, path);
        pushed += 1;
      }
    } catch (reason) {
      deps.notify.error(`${fileBaseName(path)}: ${errorText(reason)}`);
    }
  }
  if (installed > 0) deps.notify.success(deps.t("apkInstalledOn", { count: installed, target: serial }));
  if (pushed > 0) deps.notify.success(deps.t("filePushedTo", { count: pushed, target: serial }));
}
