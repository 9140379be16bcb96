#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Clips/Articulation/BundledDeviceManifestArticulation.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceScreenSurface.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::catalog {

// The version both device files carry; readers compare it themselves.
struct BundledDeviceSchemaVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;

    friend bool operator==(const BundledDeviceSchemaVersion&,
                           const BundledDeviceSchemaVersion&) = default;
    static BundledDeviceSchemaVersion fromJSON(const scene::JSONValue& value);
};

struct BundledDeviceManifestColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const BundledDeviceManifestColor&,
                           const BundledDeviceManifestColor&) = default;
};

struct BundledDeviceManifestChoice {
    std::string id;
    std::string name;
    std::optional<BundledDeviceManifestColor> color;

    friend bool operator==(const BundledDeviceManifestChoice&,
                           const BundledDeviceManifestChoice&) = default;
};

struct BundledDeviceManifestScreenSurface {
    std::string id;
    std::string materialName;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    std::int64_t defaultOrientationDegrees = 0;

    friend bool operator==(const BundledDeviceManifestScreenSurface&,
                           const BundledDeviceManifestScreenSurface&) = default;
};

// The asset-rights block of a manifest, repeated in "license.json".
struct BundledDeviceManifestLicense {
    std::string status;
    std::string source;
    std::string reference;

    friend bool operator==(const BundledDeviceManifestLicense&,
                           const BundledDeviceManifestLicense&) = default;
};

struct BundledDeviceModelResource {
    std::string uri;
    std::string format;
    std::string checksum;
    bool developmentOnly = false;

    friend bool operator==(const BundledDeviceModelResource&,
                           const BundledDeviceModelResource&) = default;
};

// "DeviceManifest.json" of a device folder: what the device is, which model file belongs to it
// and what can be chosen and animated on it.
struct BundledDeviceManifest {
    // The rights status both files must carry: the asset may be redistributed.
    static constexpr const char* kRedistributable = "redistributable";
    // Device models are glTF binaries.
    static constexpr const char* kModelFormat = "gltfBinary";

    BundledDeviceSchemaVersion schemaVersion;
    std::string id;
    std::string manufacturer;
    std::string family;
    std::string model;
    std::optional<std::int64_t> introducedYear;
    BundledDeviceManifestLicense license;
    BundledDeviceModelResource modelResource;
    std::optional<std::string> modelAssetID;
    std::optional<std::string> previewURI;
    std::optional<double> intrinsicShadowOpacity;
    std::optional<std::vector<BundledDeviceManifestChoice>> colors;
    std::optional<std::vector<BundledDeviceManifestChoice>> variants;
    std::optional<std::vector<BundledDeviceManifestScreenSurface>> screenSurfaces;
    std::optional<std::vector<scene::BundledDeviceManifestArticulation>> articulations;

    friend bool operator==(const BundledDeviceManifest&, const BundledDeviceManifest&) = default;

    // Reads the file's JSON: unknown keys ignored, a missing required key, a wrong type or a
    // "screenPlaceholderMode" other than "embedded" throws scene::JSONDecodingFailure.
    static BundledDeviceManifest fromJSON(const scene::JSONValue& value);
    // Every catalog rule except the match with the routing entry. Throws
    // scene::BundledDeviceCatalogValidationError.
    void validateForCatalog() const;
};

// "license.json": the record that the device's 3D asset may be redistributed.
struct BundledDeviceLicenseRecord {
    BundledDeviceSchemaVersion schemaVersion;
    std::string deviceID;
    std::string status;
    std::string source;
    std::string reference;
    std::string scope;
    std::string recordedAt;

    friend bool operator==(const BundledDeviceLicenseRecord&,
                           const BundledDeviceLicenseRecord&) = default;

    // Every key required. Throws scene::JSONDecodingFailure.
    static BundledDeviceLicenseRecord fromJSON(const scene::JSONValue& value);
    // Checks the record against the manifest of the same folder. Throws
    // scene::BundledDeviceCatalogValidationError.
    void validate(const BundledDeviceManifest& manifest) const;
};

namespace BundledDeviceScreenSurfaceValidator {
// No list gives no surfaces; throws scene::BundledDeviceCatalogValidationError.
std::vector<ValidatedBundledDeviceScreenSurface> validated(
    const std::optional<std::vector<BundledDeviceManifestScreenSurface>>& surfaces);
}  // namespace BundledDeviceScreenSurfaceValidator

}  // namespace mirel::catalog
