/*
 * Plain value structs hold a scene-resource entry and its creation seed between JSON and the scene
 * types. Two roots have a reader of their own, SceneResourceEntryRecord::fromJSON for a whole
 * entry and CreationSeedRecord::fromJSON for the seed nested in it, and the other structs are the
 * parts these two are made of. Optional members keep an absent key apart from a zero or an empty
 * list, and members of type JSONValue carry their JSON on unread. Apart from isPositiveFinite, no
 * struct here tests ranges or relations between its fields.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::catalog {

// The compact creation form of scene-resource entries and their creation seeds, as read (never
// written). Reading: keys matched exactly, unknown keys ignored, a missing or null required key
// or a wrong type throws scene::JSONDecodingFailure; a missing or null optional key is absent.
// Positions and focus distances are in entry units (ten times smaller than the scene's).

struct CreationVectorRecord {
    // The zero defaults fail isPositiveFinite, as does (1, 0, 2), since every component has to be
    // above 0.
    double x = 0, y = 0, z = 0;
    // Each component finite and greater than 0.
    bool isPositiveFinite() const;
};

struct CreationQuaternionRecord {
    // The defaults form the identity quaternion, which means no rotation.
    double x = 0, y = 0, z = 0, w = 1;
};

struct CreationTransformRecord {
    CreationVectorRecord position;
    // A default-constructed transform has a scale of zero, so it is not a neutral transform until
    // the scale is filled in.
    CreationVectorRecord scale;
    CreationQuaternionRecord rotation;
};

struct CreationLabelsPositionRecord {
    double x = 0, y = 0;
};

struct CreationTimingRecord {
    std::string kind;
    // Each control value is absent or present on its own; nothing in this struct ties them to the
    // kind or to each other.
    std::optional<double> x1, y1, x2, y2;
};

struct CreationCameraRecord {
    std::string id;
    std::string name;
    CreationTransformRecord transform;
    // Stands beside the quaternion in transform, and absent differs from three explicit zero
    // angles.
    std::optional<CreationVectorRecord> authoredOrbitEulerDegrees;
    double fieldOfViewDegrees = 0;
    // In entry units: 0.5 here stands for 5 in the scene.
    std::optional<double> focusDistance;
    std::optional<double> aperture;
    // Kept as JSON, read whole by the scene records' own readers.
    std::optional<scene::JSONValue> imageAdjustments;
    std::optional<scene::JSONValue> lensEffects;
};

struct CreationCameraKeyframeRecord {
    double time = 0;
    CreationCameraRecord camera;
    std::optional<CreationLabelsPositionRecord> labelsPosition;
    CreationTimingRecord timing;
};

struct CreationCameraAnimationRecord {
    std::string id;
    std::string name;
    double startTime = 0;
    double endTime = 0;
    CreationCameraRecord startCamera;
    CreationCameraRecord endCamera;
    std::optional<CreationLabelsPositionRecord> startLabelsPosition;
    std::optional<CreationLabelsPositionRecord> endLabelsPosition;
    // An absent list and an empty one stay distinguishable for the code that reads this record.
    std::optional<std::vector<CreationCameraKeyframeRecord>> keyframes;
};

struct CreationDeviceArticulationKeyframeRecord {
    double relativeTime = 0;
    double value = 0;
    CreationTimingRecord timing;
};

struct CreationDeviceArticulationAnimationRecord {
    std::string id, name, targetInstanceID, articulationID;
    double startTime = 0, endTime = 0, startValue = 0, endValue = 0;
    CreationTimingRecord timing;
    std::optional<std::vector<CreationDeviceArticulationKeyframeRecord>> keyframes;
};

struct CreationDeviceScreenScrollAnimationRecord {
    std::string id, name, targetInstanceID, screenSlotID;
    double startTime = 0, endTime = 0, startVerticalProgress = 0, endVerticalProgress = 0;
    CreationTimingRecord timing;
};

struct CreationDeviceAppearanceRecord {
    bool clayEnabled = false;
    bool colorOverrideEnabled = false;
    scene::JSONValue clayColor;
    std::string shadowStyle;
    double shadowWeight = 0;
    bool glassReflectionsEnabled = false;
};

struct CreationCanvasRecord {
    std::int64_t width = 0, height = 0;
    double frameRate = 0, duration = 0;
    std::string colorSpace;
};

struct CreationSeedRecord {
    CreationCanvasRecord canvas;
    CreationCameraRecord camera;
    // The list and the single animation below are separate keys, so a record can hold both, one or
    // neither; code that uses the seed has to settle which counts.
    std::optional<std::vector<CreationCameraAnimationRecord>> cameraAnimations;
    std::optional<CreationCameraAnimationRecord> cameraAnimation;
    std::optional<CreationTransformRecord> deviceTransform;
    std::optional<scene::JSONValue> background;
    std::optional<scene::JSONValue> environment;
    std::optional<CreationDeviceAppearanceRecord> deviceAppearance;
    std::optional<std::map<std::string, double>> deviceArticulationValues;
    // Unlike cameraAnimations, this list and the next have no absent state, only an empty one.
    std::vector<CreationDeviceArticulationAnimationRecord> deviceArticulationAnimations;
    std::vector<CreationDeviceScreenScrollAnimationRecord> deviceScreenScrollAnimations;

    static CreationSeedRecord fromJSON(const scene::JSONValue& value);
};

// One scene-resource entry ("Record"): a single device or a composition.
struct SceneResourceEntryRecord {
    struct Instance {
        std::string deviceID;
        CreationTransformRecord transform;
        std::map<std::string, double> articulationValues;
    };
    // A smaller camera than CreationCameraRecord, with no Euler angles, image adjustments or lens
    // effects.
    struct Camera {
        std::string id;
        std::string name;
        CreationTransformRecord transform;
        double fieldOfViewDegrees = 0;
        std::optional<double> focusDistance;
        std::optional<double> aperture;
    };

    std::string id;
    std::string name;
    std::string kind;
    std::vector<std::string> deviceIDs;
    std::optional<std::vector<Instance>> instances;
    std::optional<Camera> camera;
    std::optional<CreationSeedRecord> creationSeed;
    std::string previewPath;
    std::string previewChecksum;

    static SceneResourceEntryRecord fromJSON(const scene::JSONValue& value);
};

}  // namespace mirel::catalog
