/*
 * Names an outside write for the undo history by comparing the documents before and after it.
 * Parts of both documents are read through scene projections or compared directly, and each part
 * that differs adds a kind to a list. The length of that list then decides the resulting action.
 */
#include "Mirel/Workspace/Sync/WorkspaceOutsideWriteAction.h"

#include <optional>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Workspace/History/SceneHistoryActionKind.h"

namespace mirel::workspace {

namespace {

// Sees only what `read` extracts; an exception from `read` passes to the caller.
template <typename Read>
bool differs(const scene::SceneDocument& before, const scene::SceneDocument& after,
             const Read& read) {
    return !(read(before) == read(after));
}

}  // namespace

repository::SceneHistoryAction outsideWriteAction(const scene::SceneDocument& before,
                                                  const scene::SceneDocument& after) {
    using Kind = SceneHistoryActionKind;
    std::vector<Kind> changed;
    try {
        using scene::SceneDocument;
        const bool appearance = differs(before, after, [](const SceneDocument& document) {
            return scene::SceneDeviceAppearanceProjection::settings(document);
        });
        // A write that changes both appearance and transforms adds one kind here, not two, so it
        // can still be named as an appearance change.
        if (appearance)
            changed.push_back(Kind::deviceAppearance);
        // The appearance is stored with the devices: a device change is one beyond it.
        else if (before.devices != after.devices)
            changed.push_back(Kind::deviceTransform);
        if (differs(before, after, [](const SceneDocument& document) {
                return scene::SceneBackgroundProjection::settings(document);
            }))
            changed.push_back(Kind::background);
        if (differs(before, after, [](const SceneDocument& document) {
                return scene::SceneEnvironmentProjection::settings(document);
            }))
            changed.push_back(Kind::environment);
        if (differs(before, after, [](const SceneDocument& document) {
                return scene::SceneDirectionalLabelProjection::settings(document);
            }))
            changed.push_back(Kind::labels);
        if (differs(before, after, [](const SceneDocument& document) {
                return scene::SceneAudioProjection::track(document);
            }))
            changed.push_back(Kind::audio);
        if (before.cameras != after.cameras || before.activeCameraID != after.activeCameraID)
            changed.push_back(Kind::camera);
    } catch (...) {
        // Drops kinds found before the throw, so a partial comparison never names the write:
        // background found, then labels throwing, gives timeline.
        changed.clear();
    }
    // Background plus audio makes two kinds and gives timeline, as does an empty list, for which
    // `front()` is not evaluated.
    return sceneHistoryAction(changed.size() == 1 ? changed.front() : Kind::timeline);
}

}  // namespace mirel::workspace
