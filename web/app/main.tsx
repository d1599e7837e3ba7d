import "./styles.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { windowKindFor } from "./entry-router";
import { I18nProvider } from "./i18n";
import { MainWindowRoot } from "./main-window";
import { PendingView } from "./pending-view";

// The window kind is fixed for the page's life.
const kind = windowKindFor(window.location.hash);

function Page() {
  switch (kind.kind) {
    case "main":
      return <MainWindowRoot />;
    case "toolbar":
      return <PendingView title="Side toolbar" />;
    case "relay":
      return <PendingView title="Relay device" />;
    case "screenshot":
      return <PendingView title="Screenshot preview" />;
  }
}

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <I18nProvider>
        <Page />
      </I18nProvider>
    </StrictMode>,
  );
}
