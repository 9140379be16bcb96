#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Camera/SceneMotionTiming.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::timeline {

// One authored camera pose of a motion preset and how the camera leaves it. Positions and the
// focus distance are in preset units (a tenth of a scene unit); the last keyframe's duration is
// not part of the motion. JSON keys: "duration", "cameraWorldPosition", "orbitRotationDegrees",
// "focusDistance", "timing", all required.
struct CameraMotionPresetKeyframe {
    double outgoingDuration = 0;
    scene::SceneCameraSettings::Vector3 rigLocalPositionSceneUnits;
    scene::SceneCameraSettings::EulerAngles rigEulerDegrees;
    double focusDistanceSceneUnits = 0;
    scene::SceneMotionTiming outgoingTiming;

    friend bool operator==(const CameraMotionPresetKeyframe&,
                           const CameraMotionPresetKeyframe&) = default;
    // Throws JSONDecodingFailure for a missing key or a value of the wrong type.
    static CameraMotionPresetKeyframe fromJSON(const scene::JSONValue& value,
                                               const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// One preset as the bundled catalog ships it; JSON keys equal the field names.
struct CameraMotionPresetDefinition {
    std::string id;
    std::string nameLocalizationKey;
    std::string descriptionLocalizationKey;
    std::int64_t displayOrder = 0;
    std::string previewPath;
    std::string previewSHA256;
    std::string previewMoviePath;
    std::string previewMovieSHA256;
    std::string sourceArchiveName;
    std::string sourceArchiveSHA256;
    std::vector<CameraMotionPresetKeyframe> keyframes;

    friend bool operator==(const CameraMotionPresetDefinition&,
                           const CameraMotionPresetDefinition&) = default;
    static CameraMotionPresetDefinition fromJSON(const scene::JSONValue& value,
                                                 const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;

    // The sum of the outgoing durations of every keyframe but the last, front to back.
    double motionDuration() const;
};

// What the preset browser lists; JSON keys equal the field names.
struct CameraMotionPresetSummary {
    // The lead-in transition an insertion puts before the motion.
    static constexpr double kTransitionDuration = 0.3;

    std::string id;
    std::string nameLocalizationKey;
    std::string descriptionLocalizationKey;
    std::int64_t displayOrder = 0;
    double motionDuration = 0;
    // motionDuration + the transition: the timeline time an insertion takes before snapping.
    double insertionDuration = 0;

    friend bool operator==(const CameraMotionPresetSummary&,
                           const CameraMotionPresetSummary&) = default;
    static CameraMotionPresetSummary from(const CameraMotionPresetDefinition& definition);
    static CameraMotionPresetSummary fromJSON(const scene::JSONValue& value,
                                              const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// The validated catalog: presets by display order, ties by identifier.
struct CameraMotionPresetCatalogSnapshot {
    std::vector<CameraMotionPresetDefinition> presets;

    friend bool operator==(const CameraMotionPresetCatalogSnapshot&,
                           const CameraMotionPresetCatalogSnapshot&) = default;
};

// Sorts stably by display order ascending, ties by identifier ascending.
template <typename Preset>
void sortByDisplayOrder(std::vector<Preset>& presets);

}  // namespace mirel::timeline
