/*
 * Reads a document once through each section's projection and throws the results away, so a
 * document passes when none of the reads throws.
 */
#include "Mirel/Workspace/History/WorkspaceHistoryCanonicalProjection.h"

#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"

namespace mirel::workspace::WorkspaceHistoryCanonicalProjection {

// Nothing is caught between the reads, so the first exception ends the check: if the environment
// cannot be read, the labels, the appearance and the devices are not tried. A section read by a
// new editor is covered only once its read is added here.
void validate(const scene::SceneDocument& document) {
    // The decoded values are not kept: only whether each section reads matters here.
    (void)scene::SceneBackgroundProjection::settings(document);
    (void)scene::SceneAudioProjection::track(document);
    scene::SceneAudioAssetProjection::validateReferences(document);
    (void)scene::SceneEnvironmentProjection::settings(document);
    (void)scene::SceneDirectionalLabelProjection::settings(document);
    (void)scene::SceneDeviceAppearanceProjection::settings(document);
    (void)scene::SceneDeviceProjection::devices(document);
}

}  // namespace mirel::workspace::WorkspaceHistoryCanonicalProjection
