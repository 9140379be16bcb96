/*
 * Converts application warnings to and from JSON, with one text table serving both directions of
 * the code conversion. Reading rejects a code text missing from the table, and writing omits
 * optional fields that have no value.
 */
#include "Mirel/Scene/Common/ApplicationWarning.h"

#include <array>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {
namespace {

// Entries follow the order of the Code enumerators, since the enum value is the index:
// resourceFallbackApplied is 2 and gives "resource_fallback_applied". Reordering one side alone
// would change the meaning of stored warnings.
constexpr std::array<std::string_view, 3> kWarningCodeTexts = {
    "value_normalized",
    "compatibility_data_preserved",
    "resource_fallback_applied",
};

constexpr std::string_view kPathKey = "path";
constexpr std::string_view kEntityIDKey = "entityID";

}  // namespace

std::string_view toString(ApplicationWarning::Code code) {
    return kWarningCodeTexts[static_cast<std::size_t>(code)];
}

// Matches the exact text, including case, and returns no value for anything else, leaving the
// caller to decide whether that is an error.
std::optional<ApplicationWarning::Code> applicationWarningCodeFromString(std::string_view text) {
    for (std::size_t index = 0; index < kWarningCodeTexts.size(); ++index) {
        if (kWarningCodeTexts[index] == text) {
            return static_cast<ApplicationWarning::Code>(index);
        }
    }
    return std::nullopt;
}

ApplicationWarning ApplicationWarning::fromJSON(const JSONValue& value,
                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    const std::string codeText = reader.string(kCodeKey);
    const std::optional<Code> code = applicationWarningCodeFromString(codeText);
    // An unknown text fails at the path of the code member instead of falling back to the default
    // valueNormalized, which would misreport the warning.
    if (!code) {
        throw JSONDecodingFailure(
            JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(kCodeKey),
            "Cannot initialize ApplicationWarning.Code from invalid String value " + codeText);
    }
    return ApplicationWarning{*code, reader.optionalString(kPathKey),
                              reader.optionalString(kEntityIDKey)};
}

JSONValue ApplicationWarning::toJSON() const {
    JSONObject object;
    object.set(std::string(kCodeKey), JSONValue(toString(code)));
    // An unset field leaves its key out instead of writing null; an empty string that is set is
    // still written.
    if (path) {
        object.set(std::string(kPathKey), JSONValue(*path));
    }
    if (entityID) {
        object.set(std::string(kEntityIDKey), JSONValue(*entityID));
    }
    return JSONValue(std::move(object));
}

}  // namespace mirel::scene
