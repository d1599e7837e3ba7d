import { PendingView } from "../../app/pending-view";
import type { WindowRoot } from "../../app/window-kinds";

/** The preview of one device's screenshot (id = the device serial). */
const ScreenshotPreviewWindow: WindowRoot = () => <PendingView title="Screenshot preview" />;
export default ScreenshotPreviewWindow;
