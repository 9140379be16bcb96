#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::catalog {
class DeviceResourceDescriptorProviding;
class DeviceProjectCreationSeedProviding;
}  // namespace mirel::catalog

namespace mirel::dashboard {

struct DescribeDeviceProjectCreationRequest {
    std::string deviceID;
};

// The canvas a project made from a device would start with.
struct DeviceProjectCreationCanvasSummary {
    std::int64_t width = 0;
    std::int64_t height = 0;
    double frameRate = 0;
    double duration = 0;
    std::string colorSpace;

    friend bool operator==(const DeviceProjectCreationCanvasSummary&,
                           const DeviceProjectCreationCanvasSummary&) = default;
    // Keys "width", "height", "frameRate", "duration", "colorSpace", all required.
    static DeviceProjectCreationCanvasSummary fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// What the scene of such a project would start with.
struct DeviceProjectCreationSceneSummary {
    std::int64_t deviceCount = 0;
    bool hasAuthoredCamera = false;
    std::int64_t cameraAnimationCount = 0;
    // The summed length of the camera clips; absent without any.
    std::optional<double> cameraAnimationDuration;
    std::int64_t deviceArticulationAnimationCount = 0;
    std::int64_t deviceScreenScrollAnimationCount = 0;

    friend bool operator==(const DeviceProjectCreationSceneSummary&,
                           const DeviceProjectCreationSceneSummary&) = default;
    // "deviceCount", "hasAuthoredCamera" and "cameraAnimationCount" required; the duration only
    // when present; the two other counts always written and read as 0 when missing.
    static DeviceProjectCreationSceneSummary fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

struct DescribeDeviceProjectCreationResult {
    std::string deviceID;
    DeviceProjectCreationCanvasSummary canvas;
    DeviceProjectCreationSceneSummary scene;

    friend bool operator==(const DescribeDeviceProjectCreationResult&,
                           const DescribeDeviceProjectCreationResult&) = default;
    // Keys "deviceID", "canvas", "scene", all required. Throws scene::JSONDecodingFailure.
    static DescribeDeviceProjectCreationResult fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// Tells, before a project is created from a device, what that project would start with. Reads
// the catalog only. Fails with ProjectOperationFailure ("invalid_device", "device_not_found",
// "resource_integrity_failed", "cancelled") or with a provider's or the seed validator's failure
// unchanged.
class DescribeDeviceProjectCreationUseCase {
public:
    DescribeDeviceProjectCreationUseCase(catalog::DeviceResourceDescriptorProviding& descriptor,
                                         catalog::DeviceProjectCreationSeedProviding& seeds);

    // Blocking; call off the main thread.
    DescribeDeviceProjectCreationResult execute(const DescribeDeviceProjectCreationRequest& request,
                                                std::stop_token stop) const;

private:
    catalog::DeviceResourceDescriptorProviding& descriptor_;
    catalog::DeviceProjectCreationSeedProviding& seeds_;
};

}  // namespace mirel::dashboard
