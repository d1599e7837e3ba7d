import "./styles.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { I18nProvider, startupLanguage } from "./i18n";
import { windowKindFor, type WindowKindName, type WindowRoot } from "./window-kinds";

// A window's module: its root, and the work it may start as soon as it has loaded, before anything is drawn.
interface WindowModule {
  default: WindowRoot;
  beginStartup?: () => void;
}

// Each window loads only its own root: a side toolbar never parses the main window.
const windowRoots: Record<WindowKindName, () => Promise<WindowModule>> = {
  main: () => import("../windows/main"),
  toolbar: () => import("../windows/toolbar"),
  "relay-device": () => import("../windows/relay-device"),
  "screenshot-preview": () => import("../windows/screenshot-preview"),
};

// The window kind is fixed for the page's life.
const target = windowKindFor(window.location.hash);

async function start(element: HTMLElement): Promise<void> {
  // The root and the stored language's table load together; nothing is drawn until both are here.
  // The root's own start-up work does not wait for the language.
  const root = windowRoots[target.kind]().then((module) => {
    module.beginStartup?.();
    return module;
  });
  const [{ default: Root }, { language, late }] = await Promise.all([root, startupLanguage()]);
  createRoot(element).render(
    <StrictMode>
      <I18nProvider initialLanguage={language} lateLanguage={late}>
        <Root id={target.id} />
      </I18nProvider>
    </StrictMode>,
  );
}

const element = document.getElementById("root");
if (element)
  start(element).catch((reason: unknown) => {
    // Only a damaged build gets here; say so rather than leave an empty window.
    element.textContent = `Velmaro could not load this window: ${String(reason)}`;
  });
