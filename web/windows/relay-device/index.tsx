import type { WindowRoot } from "../../app/window-kinds";
import { RelayStreamViewer } from "./viewer";

/** One popped-out relay stream (id = the relay device id). */
const RelayDeviceWindow: WindowRoot = ({ id }) => <RelayStreamViewer deviceId={id} focused />;
export default RelayDeviceWindow;
