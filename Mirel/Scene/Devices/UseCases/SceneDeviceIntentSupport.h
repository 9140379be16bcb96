#pragma once

#include <string>
#include <string_view>

namespace mirel::scene {

struct SceneDocument;
struct SceneDeviceInstance;

// How the device use cases check an instance identifier, name a new instance and find an
// instance in a document.
namespace SceneDeviceIntentSupport {

// Prefix of the instances that add and duplicate create: "device_" and the request identifier,
// so a retried request names the same instance.
inline constexpr std::string_view kNewInstancePrefix = "device_";

// 1 to 180 characters, at most 1,024 UTF-8 bytes, no control or format character; otherwise
// throws SceneDeviceIntentFailures::invalidInstanceID().
void validateInstanceID(std::string_view instanceID);

// "device_" followed by the request identifier, unchanged.
std::string newInstanceID(std::string_view requestID);

// The first instance in document order bearing `instanceID`. Throws the identifier failure, the
// device projection's SceneDomainFailure, or deviceNotFound.
SceneDeviceInstance device(std::string_view instanceID, const SceneDocument& document);

}  // namespace SceneDeviceIntentSupport

}  // namespace mirel::scene
