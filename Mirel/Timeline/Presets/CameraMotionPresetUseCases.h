#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationResult.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetProviding.h"
#include "Mirel/Timeline/Presets/InsertCameraMotionPresetRequest.h"

namespace mirel::scene {
class SceneMutationIntentTransacting;
struct SceneDocument;
}  // namespace mirel::scene
namespace mirel::catalog {
class BundledDeviceFramingBounds;
}

namespace mirel::timeline {

// The presets for the browser, by display order then identifier. Blocking; throws
// ProjectOperationFailure (any other error of the provider as the catalog integrity failure).
class ListCameraMotionPresetsUseCase {
public:
    explicit ListCameraMotionPresetsUseCase(const CameraMotionPresetCatalogProviding& provider)
        : provider_(provider) {}
    std::vector<CameraMotionPresetSummary> execute(std::stop_token stop) const;

private:
    const CameraMotionPresetCatalogProviding& provider_;
};

struct LoadCameraMotionPresetPreviewRequest {
    std::string presetID;
};
struct LoadCameraMotionPresetPreviewResult {
    std::string presetID;
    std::string data;  // the PNG bytes
};

// One preset's preview image. Blocking; an unsafe identifier fails as not installed.
class LoadCameraMotionPresetPreviewUseCase {
public:
    explicit LoadCameraMotionPresetPreviewUseCase(
        const CameraMotionPresetPreviewProviding& provider)
        : provider_(provider) {}
    LoadCameraMotionPresetPreviewResult execute(const LoadCameraMotionPresetPreviewRequest& request,
                                                std::stop_token stop) const;

private:
    const CameraMotionPresetPreviewProviding& provider_;
};

// Inserts a preset at a time as two camera clips committed in one transaction: a 0.3 s lead-in
// from the camera at that time to the preset's first pose ("camera_preset_<request>_transition"),
// then the preset's motion ("camera_preset_<request>") with one keyframe per further pose. Both
// identifiers derive from the request identifier, so a replayed request adds nothing. The clip
// names are resolved once, at insertion, in the interface language then in force. Overlaps are
// refused by the commit's validation, not here.
class InsertCameraMotionPresetUseCase {
public:
    static constexpr const char* kContractIdentifier = "mirel.scene.camera_animation.insert_preset";
    static constexpr const char* kTransitionNameKey =
        "workspace.timeline.motionPresets.transitionName";

    // The text of a localisation key in the interface language; the shared string tables when
    // absent.
    using Localize = std::function<std::string(const std::string& key)>;

    // The transaction intent: the whole preset and the requested (unsnapped) start.
    struct Intent {
        CameraMotionPresetDefinition preset;
        double startTimeSeconds = 0;
        friend bool operator==(const Intent&, const Intent&) = default;
        scene::JSONValue toJSON() const;
    };
    struct Prepared {
        std::vector<scene::SceneCameraAnimationClip> clips;  // transition, then motion
        double minimumCanvasDuration = 0;
    };

    // With `framingBounds`, the poses are fitted to the document's devices and labels (see
    // `poseScales`).
    InsertCameraMotionPresetUseCase(
        scene::SceneMutationIntentTransacting& transactor,
        const CameraMotionPresetCatalogProviding& catalog, Localize localize = {},
        std::shared_ptr<const catalog::BundledDeviceFramingBounds> framingBounds = nullptr);

    // Blocking; throws ProjectOperationFailure.
    scene::CameraAnimationMutationResult execute(const InsertCameraMotionPresetRequest& request,
                                                 std::stop_token stop) const;

    // The two clips against `document` (snapped to its frame grid). Throws
    // ProjectOperationFailure, or the camera validator's SceneDomainFailure for a pose out of
    // range.
    static Prepared prepare(const Intent& intent, const std::string& requestID,
                            const scene::SceneDocument& document, const Localize& localize,
                            const catalog::BundledDeviceFramingBounds* framingBounds = nullptr);
    // How the poses fit a document whose devices and labels `framingBounds` measures: the pivot
    // moves to their centre and each pose's position and focus distance are multiplied by its
    // factor. The first pose gets the factor that frames their bounding sphere from it (the
    // distance a camera reset uses), and the later poses keep their authored distances relative
    // to it, so a push-in still ends nearer than it starts, a pull-out farther and an orbit at one
    // distance. A pose that would come so near that a device or label leaves the frame is held
    // back just far enough to keep their box whole. Nothing when there is nothing to measure.
    struct PoseScales {
        scene::SceneCameraSettings::Vector3 pivot;
        std::vector<double> factors;  // one per keyframe
    };
    static std::optional<PoseScales> poseScales(
        const CameraMotionPresetDefinition& preset, const scene::SceneDocument& document,
        double fieldOfViewDegrees, const catalog::BundledDeviceFramingBounds& framingBounds);
    // The motion clip's keyframes: one per pose after the first, at its share of the motion.
    static std::vector<scene::SceneCameraMotionKeyframe> keyframes(
        const CameraMotionPresetDefinition& preset,
        const std::vector<scene::SceneCameraSettings>& sourceStates,
        const scene::SceneDirectionalLabelPosition& labelsPosition);

    // "invalid_animation_clip", "The motion preset insertion time is unsupported."
    static scene::ProjectOperationFailure unsupportedTimeFailure();

private:
    scene::SceneMutationIntentTransacting& transactor_;
    const CameraMotionPresetCatalogProviding& catalog_;
    Localize localize_;
    std::shared_ptr<const catalog::BundledDeviceFramingBounds> framingBounds_;
};

// The preset use cases of one workspace over one catalog provider.
struct CameraMotionPresetUseCases {
    std::shared_ptr<const CameraMotionPresetCatalogProviding> catalog;
    std::shared_ptr<const CameraMotionPresetPreviewProviding> previews;
    ListCameraMotionPresetsUseCase listPresets;
    LoadCameraMotionPresetPreviewUseCase loadPresetPreview;
    InsertCameraMotionPresetUseCase insertPreset;

    // Over the bundled catalog.
    static std::unique_ptr<CameraMotionPresetUseCases> make(
        scene::SceneMutationIntentTransacting& transactor);
    // Over any catalog and preview source (tests).
    static std::unique_ptr<CameraMotionPresetUseCases> make(
        scene::SceneMutationIntentTransacting& transactor,
        std::shared_ptr<const CameraMotionPresetCatalogProviding> catalog,
        std::shared_ptr<const CameraMotionPresetPreviewProviding> previews,
        InsertCameraMotionPresetUseCase::Localize localize = {});
};

}  // namespace mirel::timeline
