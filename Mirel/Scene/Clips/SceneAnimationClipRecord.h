#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

struct SceneCameraAnimationClip;
struct SceneDeviceTransformAnimationClip;
struct SceneDeviceArticulationAnimationClip;
struct SceneDeviceScreenScrollAnimationClip;
struct SceneCameraAnimationClipSource;

// One entry of a document's animation clip list: the entry's JSON exactly as stored, plus its
// typed reading when it is a clip kind and version this program knows. At most one cache is set;
// a record with none is opaque and is written back verbatim. The caches are shared immutable
// values, so copying a document's clip list stays cheap; include the clip's own header to use one.
struct SceneAnimationClipRecord {
    JSONValue rawValue;
    std::shared_ptr<const SceneCameraAnimationClip> cachedCameraClip;
    std::shared_ptr<const SceneDeviceTransformAnimationClip> cachedDeviceTransformClip;
    std::shared_ptr<const SceneDeviceArticulationAnimationClip> cachedDeviceArticulationClip;
    std::shared_ptr<const SceneDeviceScreenScrollAnimationClip> cachedDeviceScreenScrollClip;
    // The authored camera clip this program wrote `rawValue` from, when known, so that a clip that
    // only moves in time can be stored by patching its entry (SceneCameraAnimationProjection::
    // retiming). It applies only while `rawValue` and `cachedCameraClip` are still the ones it
    // names, and is not part of the record's value.
    std::shared_ptr<const SceneCameraAnimationClipSource> cameraClipSource;

    // An opaque record holding JSON null.
    SceneAnimationClipRecord() = default;

    // Reads the typed clip of a known kind and version. Throws JSONDecodingFailure when an entry
    // that declares a known kind and version 1 cannot be read as that kind; anything else that is
    // not a known kind becomes an opaque record.
    explicit SceneAnimationClipRecord(JSONValue rawValue, const JSONCodingPath& path = {});
    static SceneAnimationClipRecord fromRawValue(const JSONValue& rawValue,
                                                 const JSONCodingPath& path = {});
    static SceneAnimationClipRecord fromJSON(const JSONValue& value,
                                             const JSONCodingPath& path = {});
    // The stored entry, unchanged.
    JSONValue toJSON() const { return rawValue; }

    bool isOpaque() const;
    // The identifier of the typed clip (camera, device transform, articulation, screen scroll:
    // the first cache present), or nothing for an opaque record.
    std::optional<std::string> typedClipID() const;
    // The same identifier, read in place: valid while the record is.
    const std::string* typedClipIdentifier() const;
    // The end time of the typed clip, or nothing for an opaque record.
    std::optional<double> typedClipEndTime() const;

    std::size_t hash() const { return rawValue.hash(); }
    // Equal raw values and equal typed caches (compared by value).
    friend bool operator==(const SceneAnimationClipRecord& lhs,
                           const SceneAnimationClipRecord& rhs);
};

}  // namespace mirel::scene

template <>
struct std::hash<mirel::scene::SceneAnimationClipRecord> {
    std::size_t operator()(const mirel::scene::SceneAnimationClipRecord& record) const noexcept {
        return record.hash();
    }
};
