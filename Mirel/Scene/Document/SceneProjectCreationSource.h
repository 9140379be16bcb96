/*
 * Holds exactly one of three kinds of origin at a time; two sources are equal when both the kind
 * and its identifiers match.
 */
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace mirel::scene {

// What a project was made from; kept in the document's metadata extension fields.
struct SceneProjectCreationSource {
    struct Template {
        std::string templateID;
        friend bool operator==(const Template&, const Template&) = default;
    };
    struct Device {
        std::string primaryDeviceID;
        friend bool operator==(const Device&, const Device&) = default;
    };
    struct SceneResource {
        std::string resourceID;
        std::optional<std::string> primaryDeviceID;
        friend bool operator==(const SceneResource&, const SceneResource&) = default;
    };

    // A default-constructed source holds the first alternative, a Template with an empty
    // templateID, so reordering the list changes that default.
    std::variant<Template, Device, SceneResource> value;

    friend bool operator==(const SceneProjectCreationSource&,
                           const SceneProjectCreationSource&) = default;
};

}  // namespace mirel::scene
