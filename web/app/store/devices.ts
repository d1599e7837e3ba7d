import { isReady } from "../helpers";
import type { Device } from "../types";
import type { StoreContext } from "./context";

export interface DeviceState {
  /** The adb devices as last received, sorted. */
  rawDevices: Device[];
  /** Endpoints found by the last network scan that adb does not list. */
  discovered: Device[];
  /** Both together, sorted: what the views list. */
  devices: Device[];
  discoveryLoading: boolean;
  selected: string[];
  activeSerial: string | null;
}

export const initialDeviceState = (): DeviceState => ({
  rawDevices: [],
  discovered: [],
  devices: [],
  discoveryLoading: false,
  selected: [],
  activeSerial: null,
});

/** The host part of an adb network serial: the text before the last ":". */
export function splitHostPort(serial: string): string {
  const at = serial.lastIndexOf(":");
  return at < 0 ? serial : serial.slice(0, at);
}

export function sortDevices(devices: Device[]): Device[] {
  return [...devices].sort((a, b) => {
    const ready = Number(isReady(b)) - Number(isReady(a));
    return ready !== 0 ? ready : a.serial.localeCompare(b.serial);
  });
}

type MergedLists = Pick<DeviceState, "rawDevices" | "discovered" | "devices" | "selected" | "activeSerial">;

/** Puts the adb list and the scan results together; an endpoint adb already reaches is shown once. */
export function mergeDeviceLists(
  adbDevices: Device[],
  discovered: Device[],
  current: Pick<DeviceState, "selected" | "activeSerial">,
): MergedLists {
  const live = adbDevices.filter((d) => d.state === "device" || d.state === "connecting");
  const liveSerials = new Set(live.map((d) => d.serial));
  const liveAddresses = new Set<string>();
  for (const d of live) {
    if (d.ip) liveAddresses.add(d.ip);
    liveAddresses.add(splitHostPort(d.serial));
  }
  const kept = discovered.filter(
    (d) =>
      !liveSerials.has(d.serial) && !(d.ip && liveAddresses.has(d.ip)) && !liveAddresses.has(splitHostPort(d.serial)),
  );
  const devices = sortDevices([...adbDevices, ...kept]);
  const serials = new Set(devices.map((d) => d.serial));
  const activeSerial =
    current.activeSerial && serials.has(current.activeSerial)
      ? current.activeSerial
      : (devices.find(isReady)?.serial ?? null);
  return {
    rawDevices: sortDevices(adbDevices),
    discovered: kept,
    devices,
    selected: current.selected.filter((s) => serials.has(s)),
    activeSerial,
  };
}

export function createDeviceSlice(ctx: StoreContext, config: { refreshConfig(): Promise<void> }) {
  const { commands, notify } = ctx;
  let runningScan: Promise<void> | null = null;
  // Endpoints already tried automatically in this page; a failed one is tried again by a later scan.
  const attemptedEndpoints = new Set<string>();

  const slice = {
    applyDevices(adbDevices: Device[], discovered: Device[] = ctx.getState().discovered): void {
      ctx.setState((s) => mergeDeviceLists(adbDevices, discovered, s));
    },

    setActive(serial: string | null): void {
      ctx.setState({ activeSerial: serial });
    },
    toggleSelect(serial: string): void {
      ctx.setState((s) => ({
        selected: s.selected.includes(serial) ? s.selected.filter((x) => x !== serial) : [...s.selected, serial],
      }));
    },
    selectOnly(serial: string): void {
      ctx.setState({ selected: [serial], activeSerial: serial });
    },
    selectAllReady(): void {
      ctx.setState((s) => ({ selected: s.devices.filter(isReady).map((d) => d.serial) }));
    },
    clearSelection(): void {
      ctx.setState({ selected: [] });
    },

    async refreshDevices(): Promise<void> {
      if (!ctx.shell()) return;
      const result = await ctx.withErrorToast(commands.listDevices());
      if (!result) return;
      slice.applyDevices(result.value);
      ctx.setState({ backendError: null });
    },

    /** One scan at a time: a caller during a scan waits for it. */
    async discoverDevices(): Promise<void> {
      if (!ctx.shell() || !ctx.getState().engine?.adb) return;
      if (runningScan) return runningScan;
      ctx.setState({ discoveryLoading: true });
      runningScan = (async () => {
        try {
          const result = await ctx.withErrorToast(commands.discoverWirelessDevices(), "Wi-Fi scan failed");
          if (result) {
            slice.applyDevices(ctx.getState().rawDevices, result.value);
            void slice.autoConnectEndpoints(result.value.map((d) => d.serial));
          }
        } finally {
          runningScan = null;
          ctx.setState({ discoveryLoading: false });
        }
      })();
      return runningScan;
    },

    async autoConnectEndpoints(addresses: string[]): Promise<void> {
      if (!ctx.shell()) return;
      const fresh = [...new Set(addresses.filter((a) => a.trim() !== "" && !attemptedEndpoints.has(a)))];
      if (fresh.length === 0) return;
      for (const a of fresh) attemptedEndpoints.add(a);
      try {
        const results = await commands.connectWirelessBatch(fresh);
        for (const r of results) if (!r.success && r.address) attemptedEndpoints.delete(r.address);
        if (results.some((r) => r.success)) await Promise.all([slice.refreshDevices(), config.refreshConfig()]);
      } catch {
        // Automatic connection is best effort; the user can still connect by hand.
      }
    },

    async connectNetworkDevice(address: string): Promise<boolean> {
      const result = await ctx.withErrorToast(commands.connectWireless(address), `Could not connect to ${address}`);
      if (!result) return false;
      if (result.value.success) notify.success(result.value.message);
      else notify.warning(result.value.message);
      await Promise.all([slice.refreshDevices(), config.refreshConfig()]);
      return result.value.success;
    },

    async renameDevice(serial: string, alias: string | null): Promise<boolean> {
      if (!(await ctx.adoptConfig(commands.renameDevice(serial, alias), { failure: "Could not rename device" })))
        return false;
      await slice.refreshDevices();
      return true;
    },
  };
  return slice;
}
