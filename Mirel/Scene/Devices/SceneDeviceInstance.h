#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "Mirel/Scene/Devices/SceneDeviceScreenPresentation.h"
#include "Mirel/Scene/Devices/SceneDeviceTransform.h"

namespace mirel::scene {

// One placed device: which catalog device it shows, where it stands, what its screens show and
// the values of its articulations. Constructing or decoding one validates nothing;
// SceneDeviceValidator does.
struct SceneDeviceInstance {
    std::string id;
    std::string deviceID;
    std::optional<std::string> variantID;
    std::optional<std::string> colorID;
    std::optional<std::string> modelAssetID;
    SceneDeviceTransform transform;
    // Screen slot identifier to the asset identifier of the media shown there.
    std::map<std::string, std::string> screenContent;
    // Screen slot identifier to its presentation; a slot without one shows the portrait default.
    std::map<std::string, SceneDeviceScreenPresentation> screenPresentations;
    std::map<std::string, double> articulationValues;
    JSONObject extensionFields;

    // The single device a freshly built scene starts with.
    static SceneDeviceInstance newProjectDefault();
    // The device a legacy document without devices receives when it is read.
    static SceneDeviceInstance workspaceDefault();

    friend bool operator==(const SceneDeviceInstance&, const SceneDeviceInstance&) = default;
    std::size_t hash() const;

    // Coded form: every field by name, the three optional attributes written only when present
    // and allowed to be missing; every other key, "extensionFields" included, required.
    // Throws JSONDecodingFailure.
    static SceneDeviceInstance fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

template <>
struct std::hash<mirel::scene::SceneDeviceInstance> {
    std::size_t operator()(const mirel::scene::SceneDeviceInstance& instance) const noexcept {
        return instance.hash();
    }
};
