/*
 * Gives each load failure kind a fixed name, which what() hands out as the exception's message.
 */
#include "Mirel/Canvas/Devices/BundledDeviceAssetLoadFailure.h"

namespace mirel::canvas {

std::string_view toString(BundledDeviceAssetLoadFailure::Kind kind) {
    switch (kind) {
        case BundledDeviceAssetLoadFailure::Kind::resourceMissing:
            return "resourceMissing";
        case BundledDeviceAssetLoadFailure::Kind::sceneUnreadable:
            return "sceneUnreadable";
        case BundledDeviceAssetLoadFailure::Kind::invalidGeometry:
            return "invalidGeometry";
    }
    return "sceneUnreadable";
}

const char* BundledDeviceAssetLoadFailure::what() const noexcept {
    // The pointer is null-terminated because toString returns views of whole string literals,
    // which also outlive the exception.
    return toString(kind_).data();
}

}  // namespace mirel::canvas
