#pragma once

#include <stop_token>

#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptor.h"

namespace mirel::catalog {

// Loads a device model the way the renderers will, to prove it is usable. Throws on a model
// that does not load, support::OperationCancelled when `stop` fires.
class DeviceModelLoading {
public:
    virtual ~DeviceModelLoading() = default;
    virtual void loadModel(const ValidatedBundledDeviceModelDescriptor& model,
                           std::stop_token stop) = 0;
};

}  // namespace mirel::catalog
