#pragma once

#include <stop_token>
#include <string>

#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptorProviding.h"

namespace mirel::catalog {

// What the canvas and the final renderer need to load one device model, through the fast index
// (an installed download first, the shipped catalog second).
class BundledDeviceModelResolver {
public:
    explicit BundledDeviceModelResolver(ValidatedBundledDeviceDescriptorProviding& index);

    // Throws ProjectOperationFailure only: the catalog's integrity failure (also for an unknown
    // or malformed identifier), the shared "cancelled" failure, or the index's own failure.
    ValidatedBundledDeviceModelDescriptor resolveModel(const std::string& deviceID,
                                                       std::stop_token stop) const;

private:
    ValidatedBundledDeviceDescriptorProviding& index_;
};

}  // namespace mirel::catalog
