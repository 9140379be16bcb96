/*
 * Pairs a yes-or-no answer about an output with an optional reason, and gives it value equality
 * and a JSON form.
 */
#pragma once

#include <optional>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::render {

// The order is tied to the name table in the implementation, which is indexed by these values.
enum class RenderOutputUnsupportedReason {
    unsupportedDimensions,
    unsupportedColorSpace,
    invalidTimeline,
    frameLimitExceeded,
    webPayloadTooLarge,
    unsupportedFormatCombination,
    encoderUnavailable,
};

std::string_view toString(RenderOutputUnsupportedReason reason);
std::optional<RenderOutputUnsupportedReason> renderOutputUnsupportedReasonFromString(
    std::string_view text);

// Whether an output can be produced, and why not.
struct RenderOutputCapability {
    bool isSupported = true;
    // Expected to be set when isSupported is false, which unsupported() ensures; the struct itself
    // doesn't enforce it.
    std::optional<RenderOutputUnsupportedReason> reason;

    static RenderOutputCapability supported() { return {}; }
    static RenderOutputCapability unsupported(RenderOutputUnsupportedReason reason) {
        // Filled by position, so the order of the two fields matters.
        return {false, reason};
    }

    friend bool operator==(const RenderOutputCapability&, const RenderOutputCapability&) = default;
    static RenderOutputCapability fromJSON(const scene::JSONValue& value,
                                           const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::render
