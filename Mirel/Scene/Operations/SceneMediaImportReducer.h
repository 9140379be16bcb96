#pragma once

#include <string_view>

namespace mirel::scene {

struct SceneDocument;
struct SceneOperation;
struct SceneBackgroundMediaSettings;
struct SceneBackgroundAssetRecord;
struct SceneDeviceScreenTarget;
class SceneDomainFailure;

// The reducer steps that install media already copied into the package: the settings go into their
// slot, the asset record is stored, records nothing references any more are dropped and the
// references of the result are checked. A record must belong to exactly this operation and to the
// revision step it creates. The documents returned keep the input's revision; the scene reducer
// stamps the next one, which is then the record's. Pure functions; failures are SceneDomainFailure
// values and produce no document.
namespace SceneMediaImportReducer {

// Background media: an imported image goes to the `image` slot, a desktop snapshot image to
// `desktopImage`, a video to `video`, and the background mode follows the slot.
SceneDocument importBackgroundMedia(const SceneBackgroundMediaSettings& settings,
                                    const SceneBackgroundAssetRecord& asset,
                                    const SceneOperation& operation, const SceneDocument& document);
// An imported image lights the scene: the environment's image and mode `image`.
SceneDocument importEnvironmentImage(const SceneBackgroundMediaSettings& settings,
                                     const SceneBackgroundAssetRecord& asset,
                                     const SceneOperation& operation,
                                     const SceneDocument& document);
// Media on one device screen: the target's presentation is stored for the screen slot.
SceneDocument importDeviceScreenMedia(const SceneDeviceScreenTarget& target,
                                      const SceneBackgroundAssetRecord& asset,
                                      const SceneOperation& operation,
                                      const SceneDocument& document);

// Stores a screen record (at the record's revision while it is checked) and checks every device
// screen reference of the result.
SceneDocument installingScreenRecord(const SceneBackgroundAssetRecord& asset,
                                     const SceneDocument& document);
// Refuses an import prepared for another orientation than the screen has now: the stored policy
// (or the portrait default of a slot without a presentation) must be the target's, and an
// unsettled automatic target must keep the stored orientation. A missing instance passes; the
// presentation update reports it.
void validateScreenImportOrientation(const SceneDeviceScreenTarget& target,
                                     const SceneDocument& document);

// The own failures of these steps.
SceneDomainFailure inconsistentBackgroundImportFailure();
SceneDomainFailure inconsistentEnvironmentImportFailure();
SceneDomainFailure inconsistentScreenImportFailure();
SceneDomainFailure screenOrientationChangedFailure();

}  // namespace SceneMediaImportReducer

}  // namespace mirel::scene
