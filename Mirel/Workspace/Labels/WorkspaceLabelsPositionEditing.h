#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::workspace {

// What the label position controls read of the workspace's timeline and ask of it: the labels
// position of the keyframe selected at the playhead, previewed while edited and saved to every
// linked camera-clip endpoint when the edit ends. The timeline model implements it. Main thread
// only.
class WorkspaceLabelsPositionEditing {
public:
    virtual ~WorkspaceLabelsPositionEditing() = default;

    // The x and y the fields show (while playing, the position where playback started).
    virtual scene::SceneDirectionalLabelPosition inspectorLabelsPosition() const = 0;
    // Not playing, no unsupported animation data, nothing pending or being saved, no clip drag,
    // and a keyframe selection resolves at the playhead.
    virtual bool canEditLabelsPosition() const = 0;
    // Begins or continues the edit; a value outside -10000...10000 or not finite is ignored.
    virtual void previewLabelsPositionX(double x) = 0;
    virtual void previewLabelsPositionY(double y) = 0;
    // Ends the edit; saves when the position or a linked endpoint differs.
    virtual void commitLabelsPosition() = 0;
    // The last failed save of the position, shown as a labels alert; cleared when dismissed.
    virtual const std::optional<scene::ProjectOperationFailure>& positionFailure() const = 0;
    virtual void clearPositionFailure() = 0;
    // Calls `onChange` whenever a value above may have changed, for as long as `context` lives.
    virtual void observe(const QObject* context, std::function<void()> onChange) = 0;
};

}  // namespace mirel::workspace
