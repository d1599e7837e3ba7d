import { PendingView } from "../../app/pending-view";
import type { WindowRoot } from "../../app/window-kinds";

/** One popped-out relay stream (id = the relay device id). */
const RelayDeviceWindow: WindowRoot = () => <PendingView title="Relay device" />;
export default RelayDeviceWindow;
