#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::dashboard {

// The light reading of a package's "project.json": only what a dashboard card needs. Every
// other key of the document is ignored, so scenes, clips and media are never typed.
struct DashboardProjectDocument {
    struct SchemaVersion {
        std::int64_t major = 0;
        std::int64_t minor = 0;
    };
    struct Metadata {
        std::string name;
        std::chrono::system_clock::time_point createdAt;
        std::chrono::system_clock::time_point updatedAt;
        // Every metadata key but "name", "createdAt", "updatedAt" and "tags".
        scene::JSONObject extensionFields;
    };
    struct Canvas {
        double width = 0;
        double height = 0;
    };
    struct Device {
        std::optional<std::string> id;
        std::string deviceID;
    };

    // The metadata extension key of the object that records what a project was created from.
    static constexpr std::string_view kCreationSourceKey = "mirel.project.creation";

    SchemaVersion schemaVersion;
    std::string projectID;
    std::int64_t revision = 0;
    Metadata metadata;
    Canvas canvas;
    // An absent "devices" reads as none.
    std::vector<Device> devices;

    // Reads the keys above from a decoded document tree; throws scene::JSONDecodingFailure for a
    // missing or mistyped member or a date that is not ISO 8601 text.
    static DashboardProjectDocument fromJSON(const scene::JSONValue& value);

    // The project's main device: from an accepted creation source of a device or scene resource
    // when it names a safe one, else the "device_primary" device, else the first device; absent
    // when the chosen identifier is not safe.
    std::optional<std::string> primaryDeviceID() const;
    // The template or scene resource named by an accepted creation source of that kind.
    std::optional<std::string> sourceTemplateID() const;
    std::optional<std::string> sourceSceneResourceID() const;

    // Not empty, at most 240 characters and 1024 UTF-8 bytes, no control or format character.
    static bool isSafeIdentifier(std::string_view text);
};

}  // namespace mirel::dashboard
