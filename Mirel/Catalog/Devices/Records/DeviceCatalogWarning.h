#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirel::catalog {

// Why a catalog entry was skipped.
enum class DeviceCatalogWarningCode { invalidBundledResource, duplicateResourceID };

// "invalid_bundled_resource" and "duplicate_resource_id", and back.
inline std::string_view toString(DeviceCatalogWarningCode code) {
    return code == DeviceCatalogWarningCode::invalidBundledResource ? "invalid_bundled_resource"
                                                                    : "duplicate_resource_id";
}
inline std::optional<DeviceCatalogWarningCode> deviceCatalogWarningCodeFromString(
    std::string_view text) {
    if (text == "invalid_bundled_resource")
        return DeviceCatalogWarningCode::invalidBundledResource;
    if (text == "duplicate_resource_id")
        return DeviceCatalogWarningCode::duplicateResourceID;
    return std::nullopt;
}

// A non-fatal note about a skipped catalog entry, returned with device lists.
struct DeviceCatalogWarning {
    DeviceCatalogWarningCode code = DeviceCatalogWarningCode::invalidBundledResource;
    std::string resourceFolder;
    std::string message;

    friend bool operator==(const DeviceCatalogWarning&, const DeviceCatalogWarning&) = default;
};

}  // namespace mirel::catalog
