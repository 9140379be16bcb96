/*
 * Converts a dashboard failure to and from JSON, with its code written as text. One table of texts
 * serves both directions, so writing and reading a code cannot drift apart. Decoding resolves the
 * code first and builds the error from the remaining fields only once that succeeds.
 */
#include "Mirel/Dashboard/Content/DashboardContentError.h"

#include <array>
#include <utility>

#include "Mirel/Dashboard/DashboardJSONKeys.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::dashboard {

namespace {

// Indexed by the enumerator's numeric value, so the order must match DashboardContentError::Code.
// Swapping two entries would still compile but mislabel both codes.
constexpr std::array<std::string_view, 4> kContentErrorCodeTexts = {
    "invalid_argument", "resource_unavailable", "resource_integrity_failed", "cancelled"};

constexpr std::string_view kProjectUnchangedKey = "projectUnchanged";

}  // namespace

std::string_view toString(DashboardContentError::Code code) {
    return kContentErrorCodeTexts[static_cast<std::size_t>(code)];
}

std::optional<DashboardContentError::Code> dashboardContentErrorCodeFromString(
    std::string_view text) {
    // The position of the matching text is the enumerator's value: "cancelled" is found at index 3
    // and becomes Code::cancelled. The comparison is exact, so different casing gives no code.
    for (std::size_t index = 0; index < kContentErrorCodeTexts.size(); ++index) {
        if (kContentErrorCodeTexts[index] == text) {
            return static_cast<DashboardContentError::Code>(index);
        }
    }
    return std::nullopt;
}

DashboardContentError::DashboardContentError(Code code, std::string message, bool retryable,
                                             bool projectUnchanged,
                                             std::optional<std::string> suggestedAction)
    : code(code),
      message(std::move(message)),
      retryable(retryable),
      projectUnchanged(projectUnchanged),
      suggestedAction(std::move(suggestedAction)) {}

// Compares the texts as well as the code, so two failures of the same kind with different messages
// are unequal.
bool operator==(const DashboardContentError& lhs, const DashboardContentError& rhs) {
    return lhs.code == rhs.code && lhs.message == rhs.message && lhs.retryable == rhs.retryable &&
           lhs.projectUnchanged == rhs.projectUnchanged &&
           lhs.suggestedAction == rhs.suggestedAction;
}

DashboardContentError DashboardContentError::fromJSON(const scene::JSONValue& value,
                                                      const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    const std::string codeText = reader.string(kCodeKey);
    const auto code = dashboardContentErrorCodeFromString(codeText);
    // An unknown code fails the decode at the code's own path rather than being mapped to a
    // default, which would hide what was stored.
    if (!code) {
        throw scene::JSONDecodingFailure(
            scene::JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(kCodeKey),
            "Unknown dashboard content error code \"" + codeText + "\".");
    }
    return DashboardContentError(*code, reader.string(kMessageKey), reader.boolean(kRetryableKey),
                                 reader.boolean(kProjectUnchangedKey),
                                 reader.optionalString(kSuggestedActionKey));
}

scene::JSONValue DashboardContentError::toJSON() const {
    scene::JSONObject object{{std::string(kCodeKey), toString(code)},
                             {std::string(kMessageKey), message},
                             {std::string(kRetryableKey), retryable},
                             {std::string(kProjectUnchangedKey), projectUnchanged}};
    // Tests presence, not content: an empty suggested action is still written.
    if (suggestedAction) {
        object.set(std::string(kSuggestedActionKey), *suggestedAction);
    }
    return object;
}

}  // namespace mirel::dashboard
