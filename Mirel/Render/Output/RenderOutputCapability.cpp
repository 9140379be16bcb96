/*
 * Translates the outcome of a support check to and from JSON, storing the reason under a fixed
 * name. Reading rejects a reason it doesn't know instead of dropping it.
 */
#include "Mirel/Render/Output/RenderOutputCapability.h"

#include <array>
#include <string>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::render {
namespace {

// Indexed by the enum value, so the order has to match RenderOutputUnsupportedReason. The names
// are also what stored JSON contains; renaming one makes older records fail to decode.
constexpr std::array<std::string_view, 7> kReasonNames{
    "unsupportedDimensions", "unsupportedColorSpace", "invalidTimeline",
    "frameLimitExceeded",    "webPayloadTooLarge",    "unsupportedFormatCombination",
    "encoderUnavailable",
};

}  // namespace

std::string_view toString(RenderOutputUnsupportedReason reason) {
    return kReasonNames[static_cast<std::size_t>(reason)];
}

std::optional<RenderOutputUnsupportedReason> renderOutputUnsupportedReasonFromString(
    std::string_view text) {
    for (std::size_t index = 0; index < kReasonNames.size(); ++index) {
        if (kReasonNames[index] == text) {
            return static_cast<RenderOutputUnsupportedReason>(index);
        }
    }
    return std::nullopt;
}

RenderOutputCapability RenderOutputCapability::fromJSON(const scene::JSONValue& value,
                                                        const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    RenderOutputCapability capability;
    capability.isSupported = reader.boolean("isSupported");
    // A record without a reason is accepted whatever isSupported says; the two fields aren't
    // checked against each other.
    if (const auto text = reader.optionalString("reason")) {
        capability.reason = renderOutputUnsupportedReasonFromString(*text);
        // The failure carries the path of the "reason" field, so the caller can tell which value
        // was bad.
        if (!capability.reason) {
            throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                             reader.pathFor("reason"),
                                             "Unknown render output unsupported reason.");
        }
    }
    return capability;
}

scene::JSONValue RenderOutputCapability::toJSON() const {
    scene::JSONObject object{{"isSupported", isSupported}};
    // The key is left out when there is no reason, rather than written as null.
    if (reason) {
        object.set("reason", scene::JSONValue(toString(*reason)));
    }
    return object;
}

}  // namespace mirel::render
