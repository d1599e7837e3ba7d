import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { Device } from "../../app/types";
import { DeviceCard } from "../../views/devices/parts";
import { DiscoveredDeviceRow } from "../../views/devices/wireless";

const hostile = '<img src=x onerror="alert(1)">';
const device: Device = {
  serial: "192.168.1.7:5555",
  hardwareSerial: hostile,
  state: "offline",
  connection: "wifi",
  model: null,
  androidVersion: hostile,
  sdk: null,
  ip: "192.168.1.7",
  port: 5555,
  alias: hostile,
  product: null,
  lastSeen: null,
};

describe("device texts from adb", () => {
  it("are drawn as text, never as markup", () => {
    const card = renderToStaticMarkup(
      <DeviceCard
        device={device}
        active={false}
        selected={false}
        session={null}
        showSerialsAndIps
        onToggleSelect={() => {}}
        onActivate={() => {}}
      />,
    );
    const row = renderToStaticMarkup(
      <DiscoveredDeviceRow device={device} endpoint="192.168.1.7:5555" serial={hostile} peerCount={1} showSerialsAndIps />,
    );
    for (const html of [card, row]) {
      expect(html).not.toContain("<img");
      expect(html).toContain("&lt;img src=x");
    }
    // An offline Wi-Fi endpoint offers Connect and the note to connect once.
    expect(card).toContain("Found on your network. Connect once to enable mirroring.");
  });
});
