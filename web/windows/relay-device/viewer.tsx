import { ArrowLeft, House, PictureInPicture2, RadioTower } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type WheelEvent } from "react";
import { commands } from "../../app/commands";
import { errorText } from "../../app/helpers";
import { useI18n } from "../../app/i18n";
import { Button, Card, SectionHeader } from "../../app/kit";
import { toast } from "../../app/toast";
import { useNativeEvent } from "../../app/use-native-event";
import {
  DRAG_INTERVAL_MS,
  NAV_KEYS,
  TEXT_FLUSH_MS,
  eventEffect,
  frameBytes,
  fromJpegStart,
  keyAction,
  keyevent,
  mapToScreen,
  releaseMessage,
  statusPieces,
  swipe,
  textInput,
  traceLine,
  tracePayload,
  wheelMessage,
  type Counters,
  type InputMessage,
  type Point,
} from "./viewer-logic";

export interface RelayStreamViewerProps {
  deviceId: string;
  name?: string;
  serial?: string | null;
  /** The window layout (the whole page of a relay device window). */
  focused?: boolean;
}

const RATE_TICK_MS = 500;

/** One relay device's live screen: frames in, pointer, wheel and key input out. */
export function RelayStreamViewer({ deviceId, name = "", serial = null, focused = false }: RelayStreamViewerProps) {
  const { t } = useI18n();
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const [displayName, setDisplayName] = useState(name);
  const [serialText, setSerialText] = useState(serial ?? "");
  const [error, setError] = useState<string | null>(null);
  const [controls, setControls] = useState(true);
  const [shown, setShown] = useState<Counters>({ frames: 0, kb: 0, fps: 0, raw: 0, decodeErrors: 0, size: null, note: "" });

  // Frames never pass through React state: these cells are copied every 500 ms.
  const cells = useRef({
    frames: 0,
    bytes: 0,
    sinceTick: 0,
    lastTick: performance.now(),
    fps: 0,
    raw: 0,
    decodeErrors: 0,
    size: null as { w: number; h: number } | null,
    note: "",
    pending: null as ImageBitmap | null,
    press: null as Point | null,
    lastMove: 0,
    text: "",
    flushTimer: null as ReturnType<typeof setTimeout> | null,
  });
  const serialRef = useRef(serialText);
  serialRef.current = serialText;

  const trace = useCallback(
    (rest: string) => {
      const line = traceLine(deviceId, serialRef.current, rest);
      console.info("[input]", line);
      commands.traceInput(line).catch(() => {});
    },
    [deviceId],
  );

  const send = useCallback(
    (message: InputMessage) => {
      trace(`send payload=${tracePayload(message)}`);
      commands.relaySendInput(deviceId, message).catch((reason) => {
        const text = errorText(reason);
        setError(text);
        trace(`send FAILED: ${text}`);
      });
    },
    [deviceId, trace],
  );

  const flush = useCallback(() => {
    const c = cells.current;
    if (c.flushTimer) clearTimeout(c.flushTimer);
    c.flushTimer = null;
    const text = c.text;
    c.text = "";
    if (text) send(textInput(text));
  }, [send]);

  // Start: the controls query, the drawing loop, the rate tick; the stream stops when the viewer goes away.
  useEffect(() => {
    let gone = false;
    commands
      .relayStreamStatus(deviceId)
      .then((reply) => {
        if (!gone && reply[0]) setControls(reply[0].active);
      })
      .catch(() => {});
    let frame = 0;
    const draw = () => {
      const c = cells.current;
      const el = canvas.current;
      if (c.pending && el) {
        const bitmap = c.pending;
        c.pending = null;
        if (el.width !== bitmap.width || el.height !== bitmap.height) {
          el.width = bitmap.width;
          el.height = bitmap.height;
        }
        el.getContext("2d")?.drawImage(bitmap, 0, 0);
        c.size = { w: bitmap.width, h: bitmap.height };
        bitmap.close?.();
      }
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    const tick = setInterval(() => {
      const c = cells.current;
      const now = performance.now();
      const elapsed = now - c.lastTick;
      if (elapsed >= RATE_TICK_MS) {
        c.fps = Math.round((c.sinceTick * 1000) / elapsed);
        c.sinceTick = 0;
        c.lastTick = now;
      }
      setShown({
        frames: c.frames,
        kb: Math.round(c.bytes / 1024),
        fps: c.fps,
        raw: c.raw,
        decodeErrors: c.decodeErrors,
        size: c.size,
        note: c.note,
      });
    }, RATE_TICK_MS);
    return () => {
      gone = true;
      cancelAnimationFrame(frame);
      clearInterval(tick);
      const c = cells.current;
      if (c.flushTimer) clearTimeout(c.flushTimer);
      commands.relayStopStream(deviceId).catch(() => {});
    };
  }, [deviceId]);

  // Name lookup while the name or the serial is unknown.
  useEffect(() => {
    if (displayName && serialText) return;
    let gone = false;
    (async () => {
      let url: string | null = null;
      try {
        url = await commands.relayGetLastUrl();
      } catch {
        url = null;
      }
      if (!url) {
        try {
          url = await commands.relayDefaultUrl();
        } catch {
          url = null;
        }
      }
      if (!url) return;
      const list = await commands.relayListDevices(url);
      const device = list.find((d) => d.id === deviceId);
      if (gone || !device) return;
      if (device.name && !displayName) setDisplayName(device.name);
      if (device.serial && !serialText) setSerialText(device.serial);
    })().catch(() => {});
    return () => {
      gone = true;
    };
  }, [deviceId, displayName, serialText]);

  useNativeEvent("relay-frame", (event) => {
    const c = cells.current;
    c.raw += 1;
    if (event.deviceId !== deviceId) return;
    c.frames += 1;
    c.sinceTick += 1;
    try {
      const { bytes, note } = frameBytes(event.jpeg);
      c.note = note;
      c.bytes += bytes.length;
      const jpeg = fromJpegStart(bytes);
      if (!jpeg) {
        c.decodeErrors += 1;
        return;
      }
      createImageBitmap(new Blob([jpeg as BlobPart], { type: "image/jpeg" })).then(
        (bitmap) => {
          cells.current.pending?.close?.();
          cells.current.pending = bitmap;
        },
        (reason) => {
          cells.current.decodeErrors += 1;
          console.warn("relay frame decode failed", reason);
        },
      );
    } catch (reason) {
      c.decodeErrors += 1;
      console.warn("relay frame payload malformed", reason);
    }
  });

  useNativeEvent("relay-event", (event) => {
    if (event.deviceId !== deviceId) return;
    const effect = eventEffect(event.payload);
    if (effect === "clear") {
      setError(null);
      setControls(true);
    } else if (effect) {
      setError(effect.error);
    }
  });

  function point(e: { clientX: number; clientY: number; type: string }): Point | null {
    const el = canvas.current;
    if (!el) return null;
    const rect = el.getBoundingClientRect();
    const mapped = mapToScreen(rect, { w: el.width, h: el.height }, e.clientX, e.clientY, e.type);
    if (!mapped) return null;
    if (mapped.trace) trace(mapped.trace);
    return mapped.point;
  }

  function onPointerDown(e: PointerEvent<HTMLCanvasElement>) {
    const p = point(e);
    if (p) cells.current.press = p;
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured; the press still counts.
    }
    e.currentTarget.focus({ preventScroll: true });
  }

  function onPointerMove(e: PointerEvent<HTMLCanvasElement>) {
    const c = cells.current;
    if (!c.press) return;
    const now = performance.now();
    if (now - c.lastMove < DRAG_INTERVAL_MS) return;
    c.lastMove = now;
    const p = point(e);
    if (p) send(swipe(c.press, p, 80));
  }

  function onPointerUp(e: PointerEvent<HTMLCanvasElement>) {
    const c = cells.current;
    const press = c.press;
    c.press = null;
    c.lastMove = 0;
    const p = point(e);
    if (!press || !p) return;
    send(releaseMessage(press, p));
  }

  function onWheel(e: WheelEvent<HTMLCanvasElement>) {
    const p = point(e);
    if (!p) return;
    const message = wheelMessage(p, e.deltaX, e.deltaY);
    if (message) send(message);
  }

  function onKeyDown(e: KeyboardEvent<HTMLCanvasElement>) {
    const action = keyAction(e.key, { ctrl: e.ctrlKey, alt: e.altKey, meta: e.metaKey });
    if (!action) return;
    e.preventDefault();
    if (action.kind === "key") {
      send(keyevent(action.code));
      return;
    }
    const c = cells.current;
    c.text += action.char;
    if (c.flushTimer) clearTimeout(c.flushTimer);
    c.flushTimer = setTimeout(flush, TEXT_FLUSH_MS);
  }

  const nav = (
    <div className="flex flex-col gap-2">
      <Button size="sm" icon={ArrowLeft} disabled={!controls} onClick={() => send(keyevent(NAV_KEYS.back))}>
        {t("relayBack")}
      </Button>
      <Button size="sm" icon={House} disabled={!controls} onClick={() => send(keyevent(NAV_KEYS.home))}>
        {t("relayHome")}
      </Button>
      <Button size="sm" icon={RadioTower} disabled={!controls} onClick={() => send(keyevent(NAV_KEYS.recents))}>
        {t("relayRecents")}
      </Button>
    </div>
  );

  const screen = (
    <canvas
      ref={canvas}
      tabIndex={0}
      data-testid="relay-canvas"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onWheel={onWheel}
      onKeyDown={onKeyDown}
      className={
        focused
          ? "h-full w-full cursor-default touch-none bg-black object-contain outline-none"
          : "max-h-[70vh] max-w-full cursor-default touch-none rounded-xl border border-border bg-black object-contain outline-none"
      }
    />
  );
  const errorLine = error ? <p className="mt-2 text-xs text-amber-300">{error}</p> : null;
  const label = displayName || deviceId;

  if (focused) {
    const pieces = statusPieces(shown, serialText, t, false);
    return (
      <div className="flex h-screen flex-col">
        <div className="flex items-center justify-between gap-3 border-b border-border px-4 py-2">
          <div className="min-w-0">
            <div className="truncate text-sm font-medium text-text">{label}</div>
            <div className="text-xs text-muted">{pieces.join(" · ")}</div>
          </div>
          <Button size="sm" variant="ghost" onClick={() => void commands.currentWindow()?.close()}>
            {t("relayCloseWindow")}
          </Button>
        </div>
        <div className="flex min-h-0 flex-1 gap-3 p-3">
          <div className="min-h-0 min-w-0 flex-1">{screen}</div>
          {nav}
        </div>
        {errorLine ? <div className="px-4 pb-2">{errorLine}</div> : null}
      </div>
    );
  }

  return (
    <Card className="p-4">
      <SectionHeader
        title={t("relayLivePreviewTitle")}
        description={[label, ...statusPieces(shown, serialText, t, true)].join(" · ")}
        action={
          <Button
            size="sm"
            variant="ghost"
            icon={PictureInPicture2}
            title={t("relayPopOut")}
            onClick={() => commands.relayOpenWindow(deviceId, null).catch((reason) => toast.error(errorText(reason)))}
          >
            {t("relayPopOut")}
          </Button>
        }
      />
      <div className="mt-3 flex items-start gap-3">
        {screen}
        {nav}
      </div>
      {errorLine}
    </Card>
  );
}
