#pragma once

namespace mirel::workspace {
class WorkspaceSession;
}

namespace mirel::app {

// Whether an open workspace shows label text that a full disk refused: the editor keeps it and
// saves it again at the next flush, so it is lost if the workspace closes while the disk is still
// full. Main thread.
bool showsLabelTextTheDiskRefused(workspace::WorkspaceSession& session);

}  // namespace mirel::app
