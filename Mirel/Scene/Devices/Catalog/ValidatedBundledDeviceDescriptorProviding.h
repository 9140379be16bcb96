#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptor.h"

namespace mirel::catalog {

// The validated descriptor of one device: an installed download first, else the shipped
// catalog. Implemented by BundledDeviceCatalogFastIndex.
class ValidatedBundledDeviceDescriptorProviding {
public:
    virtual ~ValidatedBundledDeviceDescriptorProviding() = default;
    // Nothing when the device is neither installed nor shipped. Blocking. Throws the integrity
    // ProjectOperationFailure for files that fail validation, support::OperationCancelled when
    // `stop` fires.
    virtual std::optional<ValidatedBundledDeviceDescriptor> validatedDescriptor(
        const std::string& deviceID, std::stop_token stop) = 0;
};

}  // namespace mirel::catalog
