/*
 * Converts a label colour between its struct and two JSON forms, driving each conversion from one
 * table of channel names and members. The storage form keeps unknown members beside the channels,
 * and its reader gives nothing when a channel is unusable. The in-transit form nests them under a
 * key of their own, and its reader throws instead.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelColor.h"

#include <array>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Labels/DirectionalLabelJSON.h"

namespace mirel::scene {

namespace {

using Channel = double SceneDirectionalLabelColor::*;
constexpr std::array<std::pair<std::string_view, Channel>, 4> kChannels = {{
    {"red", &SceneDirectionalLabelColor::red},
    {"green", &SceneDirectionalLabelColor::green},
    {"blue", &SceneDirectionalLabelColor::blue},
    {"alpha", &SceneDirectionalLabelColor::alpha},
}};
// Must list the same names as kChannels: a channel left out here would pass for an unknown member
// and be copied into extensionFields as well.
constexpr std::array<std::string_view, 4> kChannelKeys = {"red", "green", "blue", "alpha"};

}  // namespace

std::span<const std::string_view> SceneDirectionalLabelColor::knownStorageKeys() {
    return kChannelKeys;
}

std::optional<SceneDirectionalLabelColor> SceneDirectionalLabelColor::fromStorageValue(
    const JSONValue* value) {
    const JSONObject* object = value == nullptr ? nullptr : value->object();
    if (object == nullptr) {
        return std::nullopt;
    }
    SceneDirectionalLabelColor color;
    for (const auto& [key, channel] : kChannels) {
        const auto number = DirectionalLabelJSON::number(*object, key);
        // One missing or non-numeric channel rejects the whole colour, so an absent alpha does not
        // fall back to the default of 1.
        if (!number) {
            return std::nullopt;
        }
        color.*channel = *number;
    }
    color.extensionFields = DirectionalLabelJSON::unknownMembers(*object, kChannelKeys);
    return color;
}

JSONValue SceneDirectionalLabelColor::storageValue(const JSONValue* preserving) const {
    JSONObject object = DirectionalLabelJSON::layered(preserving, extensionFields);
    // The channels are set last, so an extension field or stored member named "red" cannot replace
    // the colour's own value.
    for (const auto& [key, channel] : kChannels) {
        object.set(std::string(key), this->*channel);
    }
    return object;
}

SceneDirectionalLabelColor SceneDirectionalLabelColor::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDirectionalLabelColor color;
    for (const auto& [key, channel] : kChannels) {
        color.*channel = reader.number(key);
    }
    color.extensionFields = DirectionalLabelJSON::extensionFields(reader, true);
    return color;
}

JSONValue SceneDirectionalLabelColor::toJSON() const {
    JSONObject object;
    for (const auto& [key, channel] : kChannels) {
        object.set(std::string(key), this->*channel);
    }
    // Nesting the fields keeps an extension key that equals a channel name from clashing with it.
    object.set(std::string(kExtensionFieldsKey), extensionFields);
    return object;
}

}  // namespace mirel::scene
