#pragma once

namespace mirel::workspace {
class WorkspaceSession;
}

namespace mirel::app {

// What a workspace may close with unsaved.
enum class WorkspaceUnsavedChange {
    // Label text a full disk refused.
    labelTextTheDiskRefused,
    // A device moved or rotated on the canvas or in the inspector whose save a full disk refused.
    deviceMoveTheDiskRefused,
    // An edit whose save met a newer write on disk and waits for that write to be adopted.
    editWaitingForOutsideWrite,
};

// Whether an open workspace shows label text that a full disk refused: the editor keeps it and
// saves it again at the next flush, so it is lost if the workspace closes while the disk is still
// full. Main thread.
bool showsLabelTextTheDiskRefused(workspace::WorkspaceSession& session);

// Whether an open workspace shows a device where the person moved it and a full disk refused the
// save: the device model keeps the move and saves it again at the next flush, so it is lost if
// the workspace closes while the disk is still full. Main thread.
bool showsDeviceMoveTheDiskRefused(workspace::WorkspaceSession& session);

// Whether the devices or the camera of an open workspace hold an edit, or its background,
// environment or audio an import, whose save met a newer write on disk (a device moved while
// another program wrote the project) and waits for that write's adoption, which saves it: it is
// lost if the workspace closes before. Main thread.
bool waitsForAnOutsideWriteToSave(workspace::WorkspaceSession& session);

}  // namespace mirel::app
