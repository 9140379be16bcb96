#pragma once

#include <exception>
#include <string_view>

namespace mirel::canvas {

// Why a built-in device model could not be loaded. It carries no message for the user: callers
// treat any case as a failed device load. A retryable failure (the file could not be read right
// now) is not remembered by the scene cache; every other failure is a property of the file.
class BundledDeviceAssetLoadFailure : public std::exception {
public:
    enum class Kind { resourceMissing, sceneUnreadable, invalidGeometry };

    explicit BundledDeviceAssetLoadFailure(Kind kind, bool retryable = false)
        : kind_(kind), retryable_(retryable) {}

    Kind kind() const noexcept { return kind_; }
    bool isRetryable() const noexcept { return retryable_; }
    const char* what() const noexcept override;

private:
    Kind kind_;
    bool retryable_;
};

std::string_view toString(BundledDeviceAssetLoadFailure::Kind kind);

}  // namespace mirel::canvas
