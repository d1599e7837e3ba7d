import { PendingView } from "../../app/pending-view";
import type { WindowRoot } from "../../app/window-kinds";

/** The side toolbar of one mirroring session (id = the session id). */
const ToolbarWindow: WindowRoot = () => <PendingView title="Side toolbar" />;
export default ToolbarWindow;
