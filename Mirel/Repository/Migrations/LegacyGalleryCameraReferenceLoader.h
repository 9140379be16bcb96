#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

class MirelBundledResources;

// The gallery template shipped with the application that a project came from: its active camera
// and its one template camera clip, if any.
struct LegacyGalleryCameraReference {
    scene::SceneCameraSettings baseCamera;
    std::optional<scene::SceneCameraAnimationClip> clip;
};

// Finds the gallery template a project was made from and reads the bundled template as the
// reference. Never fails: anything unexpected means no reference.
class LegacyGalleryCameraReferenceLoader {
public:
    // `resources` may be null (no bundled templates).
    explicit LegacyGalleryCameraReferenceLoader(const MirelBundledResources* resources);

    // "gallery." followed by letters, digits, "-", "_" and "." only, at most 180 characters,
    // without "..".
    static bool isSafeGalleryID(std::string_view id);
    // The gallery named by the one "device_template_primary" device's deviceID.
    static std::optional<std::string> templateIDFromPrimaryDevice(
        const scene::SceneDocument& document);
    // That gallery, when the creation record (or, without one, the gallery tags) agrees.
    static std::optional<std::string> sourceTemplateID(const scene::SceneDocument& document);

    std::optional<LegacyGalleryCameraReference> bundledReference(std::string_view templateID) const;

private:
    const MirelBundledResources* resources_;
};

}  // namespace mirel::repository
