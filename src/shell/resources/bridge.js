// The page's shell object, injected at document start into pages of the
// velmaro scheme only. Everything goes through one message handler with
// replies; the native side answers each message exactly once with the text
// {"ok":true,"value":…} or {"ok":false,"error":…}.
(() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.velmaro;
  if (!channel || window.velmaroShell) return;
  // Kept before page code runs, so a page cannot reroute the bridge.
  const postMessage = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;

  let nextId = 1;
  function request(message) {
    let text;
    try {
      text = stringify(message);
    } catch (error) {
      return Promise.reject(String((error && error.message) || error));
    }
    return postMessage(text).then(
      (replyText) => {
        const reply = parse(replyText);
        if (reply.ok) return reply.value;
        throw reply.error;
      },
      (error) => {
        throw String((error && error.message) || error);
      },
    );
  }

  const listeners = new Map();
  const dragHandlers = new Set();

  function receive(event, payloadText) {
    let payload;
    try {
      payload = parse(payloadText);
    } catch (error) {
      return;
    }
    const set = listeners.get(event);
    if (!set) return;
    for (const handler of Array.from(set)) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  function receiveDrag(type, paths) {
    const event = { type: String(type), paths: Array.isArray(paths) ? paths.map(String) : [] };
    for (const handler of Array.from(dragHandlers)) {
      try {
        handler(event);
      } catch (error) {
        console.error(error);
      }
    }
  }

  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject("listen needs a handler function");
    const name = String(event);
    let set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
    }
    // A handler registered twice is two registrations, each with its own unlisten.
    const entry = (payload) => handler(payload);
    set.add(entry);
    const unlisten = () => {
      set.delete(entry);
    };
    return request({ kind: "listen", event: name }).then(
      () => unlisten,
      (error) => {
        unlisten();
        throw error;
      },
    );
  }

  function shellOp(op, args) {
    return request({ kind: "shell", op, args: args === undefined ? null : args });
  }

  const currentWindow = Object.freeze({
    scaleFactor: () => shellOp("scaleFactor"),
    innerSize: () => shellOp("innerSize"),
    setSize: (size) => shellOp("setSize", size),
    setMinSize: (size) => shellOp("setMinSize", size),
    isFullscreen: () => shellOp("isFullscreen"),
    setFullscreen: (fullscreen) => shellOp("setFullscreen", Boolean(fullscreen)),
    close: () => shellOp("close"),
  });

  const shell = Object.freeze({
    invoke(cmd, args) {
      // The arguments travel as the page wrote them: JSON text, decoded once, natively.
      let argsText;
      try {
        argsText = stringify(args === undefined ? {} : args);
      } catch (error) {
        return Promise.reject(String((error && error.message) || error));
      }
      return request({ kind: "invoke", id: nextId++, cmd: String(cmd), args: argsText });
    },
    listen,
    openFileDialog: (options) => shellOp("openFileDialog", options || {}),
    saveFileDialog: (options) => shellOp("saveFileDialog", options || {}),
    appVersion: () => shellOp("appVersion"),
    currentWindow,
    onDragDrop(handler) {
      if (typeof handler !== "function") return Promise.reject("onDragDrop needs a handler function");
      const entry = (event) => handler(event);
      dragHandlers.add(entry);
      return Promise.resolve(() => {
        dragHandlers.delete(entry);
      });
    },
  });

  const fixed = { writable: false, configurable: false, enumerable: false };
  Object.defineProperty(window, "velmaroShell", { ...fixed, enumerable: true, value: shell });
  Object.defineProperty(window, "__velmaroShellReceive", { ...fixed, value: receive });
  Object.defineProperty(window, "__velmaroShellDrag", { ...fixed, value: receiveDrag });
})();
