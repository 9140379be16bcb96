#pragma once

#include <string_view>

#include "Mirel/Scene/Devices/SceneDeviceAppearanceSettings.h"

namespace mirel::scene {

struct SceneDocument;
class SceneDomainFailure;

// Reads and writes the scene document's root member "deviceAppearance". Failures are
// SceneDomainFailure "invalid_device_appearance": the validator's invalid-settings failure, or
// "The stored device appearance is malformed." for a section of the wrong shape.
class SceneDeviceAppearanceProjection {
public:
    static constexpr std::string_view kSectionKey = "deviceAppearance";

    // The document's settings; the workspace default when it has no section.
    static SceneDeviceAppearanceSettings settings(const SceneDocument& document);
    // A copy of the document whose section holds the settings, laid over the stored section so its
    // other members stay. Nothing else changes.
    static SceneDocument applying(const SceneDeviceAppearanceSettings& settings,
                                  const SceneDocument& document);
    // A stored "colorOverrideEnabled": missing is false, a boolean is itself, anything else is
    // malformed.
    static bool decodedColorOverride(const JSONValue* value);
    static SceneDomainFailure malformedFailure();
};

}  // namespace mirel::scene
