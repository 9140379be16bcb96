/*
 * Carries a checked device as plain values and derives from it the smaller form a renderer takes.
 * The full descriptor keeps the listing data in its summary, beside the model file, colours,
 * screens and articulations; renderModelDescriptor() copies out what is needed to load and dress
 * the model. The types compare field by field and run no checks of their own, so whoever fills one
 * must have checked the data first.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Clips/Articulation/ValidatedBundledDeviceArticulation.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceScreenSurface.h"

namespace mirel::catalog {

// Whether a shipped device is offered on its own or only serves templates.
enum class BundledDeviceRoutingScope { deviceScene, dashboardTemplate };

// Every value other than deviceScene is written as "dashboardTemplate", so a new enumerator needs
// its own branch here.
inline std::string_view toString(BundledDeviceRoutingScope scope) {
    return scope == BundledDeviceRoutingScope::deviceScene ? "deviceScene" : "dashboardTemplate";
}

// A selectable colour with its colour value.
struct ValidatedBundledDeviceColor {
    std::string id;
    std::string name;
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const ValidatedBundledDeviceColor&,
                           const ValidatedBundledDeviceColor&) = default;
};

// What a renderer needs to load and dress one device model.
struct ValidatedBundledDeviceModelDescriptor {
    std::string deviceID;
    std::filesystem::path modelURL;
    std::optional<std::string> modelAssetID;
    std::vector<std::string> supportedVariantIDs;
    // Stays empty for a device without variants; otherwise renderModelDescriptor() takes the first
    // supported variant.
    std::optional<std::string> defaultVariantID;
    std::vector<std::string> supportedColorIDs;
    // Filled from colorValues, while supportedColorIDs comes from the separate colors list.
    // Nothing here ties the order or length of the two, so match them by identifier and not by
    // index.
    std::vector<ValidatedBundledDeviceColor> colors;
    std::optional<double> intrinsicShadowOpacity;
    std::vector<ValidatedBundledDeviceScreenSurface> screenSurfaces;
    std::vector<scene::ValidatedBundledDeviceArticulation> articulations;

    friend bool operator==(const ValidatedBundledDeviceModelDescriptor&,
                           const ValidatedBundledDeviceModelDescriptor&) = default;
};

// A device whose folder passed every check: manifest, rights record, model digest and preview.
struct ValidatedBundledDeviceDescriptor {
    DeviceResourceSummary summary;
    // The device's model file (a glTF binary).
    std::filesystem::path modelURL;
    std::optional<std::string> modelAssetID;
    std::optional<double> intrinsicShadowOpacity;
    BundledDeviceRoutingScope routingScope = BundledDeviceRoutingScope::deviceScene;
    std::vector<DeviceCatalogChoiceSummary> variants;
    std::vector<DeviceCatalogChoiceSummary> colors;
    std::vector<ValidatedBundledDeviceColor> colorValues;
    std::vector<ValidatedBundledDeviceScreenSurface> screenSurfaces;
    std::vector<scene::ValidatedBundledDeviceArticulation> articulations;

    friend bool operator==(const ValidatedBundledDeviceDescriptor&,
                           const ValidatedBundledDeviceDescriptor&) = default;

    // Returns an independent copy. The routing scope and the rest of the summary stay behind, as
    // only the identifier is taken from it.
    ValidatedBundledDeviceModelDescriptor renderModelDescriptor() const {
        ValidatedBundledDeviceModelDescriptor model;
        model.deviceID = summary.id;
        model.modelURL = modelURL;
        model.modelAssetID = modelAssetID;
        for (const auto& variant : variants)
            model.supportedVariantIDs.push_back(variant.id);
        // List order decides the default: variants "a", "b" give "a". The summary's own
        // defaultVariant is not consulted. The test is needed because front() on an empty vector
        // is undefined.
        if (!variants.empty())
            model.defaultVariantID = variants.front().id;
        for (const auto& color : colors)
            model.supportedColorIDs.push_back(color.id);
        model.colors = colorValues;
        model.intrinsicShadowOpacity = intrinsicShadowOpacity;
        model.screenSurfaces = screenSurfaces;
        model.articulations = articulations;
        return model;
    }
};

}  // namespace mirel::catalog
