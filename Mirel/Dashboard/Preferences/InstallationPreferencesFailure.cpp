/*
 * Carries a preferences failure as a value that can be thrown, compared and passed on as JSON. In
 * JSON the code travels as a text from a table indexed by enumerator value, and fromJSON reads
 * back what toJSON wrote, including which optional members were absent. Trouble while decoding is
 * reported as scene::JSONDecodingFailure, so it cannot be mistaken for the failure being decoded.
 */
#include "Mirel/Dashboard/Preferences/InstallationPreferencesFailure.h"

#include <array>
#include <utility>

#include "Mirel/Dashboard/DashboardJSONKeys.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::dashboard {

namespace {

using PreferencesFailureCode = InstallationPreferencesFailure::Code;

// Entries follow the order of Code: shortcutConflict is 7 and entry 7 is "shortcut_conflict". A
// new code needs its enumerator, a higher kCodeCount and a text at the same position. Too many
// texts do not compile, but too few leave empty entries at the end without an error.
constexpr std::array<std::string_view, InstallationPreferencesFailure::kCodeCount>
    kPreferencesFailureCodeTexts = {
        "invalid_argument",  "revision_conflict", "request_id_reused",      "store_busy",
        "store_unavailable", "store_corrupt",     "commit_outcome_unknown", "shortcut_conflict",
        "reserved_shortcut", "cancelled",
};

constexpr std::string_view kInstallationUnchangedKey = "installationUnchanged";
constexpr std::string_view kCurrentRevisionKey = "currentRevision";

}  // namespace

std::string_view toString(InstallationPreferencesFailure::Code code) {
    return kPreferencesFailureCodeTexts[static_cast<std::size_t>(code)];
}

std::optional<InstallationPreferencesFailure::Code> installationPreferencesFailureCodeFromString(
    std::string_view text) {
    for (std::size_t index = 0; index < kPreferencesFailureCodeTexts.size(); ++index) {
        if (kPreferencesFailureCodeTexts[index] == text) {
            return static_cast<PreferencesFailureCode>(index);
        }
    }
    return std::nullopt;
}

// The parameters share the members' names; inside the parentheses each name means the parameter,
// so the strings are moved from the arguments.
InstallationPreferencesFailure::InstallationPreferencesFailure(
    Code code, std::string message, bool retryable, bool installationUnchanged,
    std::optional<std::int64_t> currentRevision, std::optional<std::string> suggestedAction)
    : code(code),
      message(std::move(message)),
      retryable(retryable),
      installationUnchanged(installationUnchanged),
      currentRevision(currentRevision),
      suggestedAction(std::move(suggestedAction)) {}

InstallationPreferencesFailure InstallationPreferencesFailure::validation(Code code,
                                                                          std::string message) {
    return InstallationPreferencesFailure(code, std::move(message), /*retryable=*/false,
                                          /*installationUnchanged=*/true);
}

// Written out because std::exception has no equality operator, which rules out a defaulted one. A
// new member must be added here by hand, or failures differing only in it compare equal.
bool operator==(const InstallationPreferencesFailure& lhs,
                const InstallationPreferencesFailure& rhs) {
    return lhs.code == rhs.code && lhs.message == rhs.message && lhs.retryable == rhs.retryable &&
           lhs.installationUnchanged == rhs.installationUnchanged &&
           lhs.currentRevision == rhs.currentRevision && lhs.suggestedAction == rhs.suggestedAction;
}

InstallationPreferencesFailure InstallationPreferencesFailure::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    const std::string codeText = reader.string(kCodeKey);
    // The code is resolved before the other members are read, so an unknown code is reported even
    // when more is wrong.
    const auto code = installationPreferencesFailureCodeFromString(codeText);
    if (!code) {
        throw scene::JSONDecodingFailure(
            scene::JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(kCodeKey),
            "Unknown installation preferences failure code " + codeText);
    }
    // The order in which these arguments are evaluated is unspecified, so with several bad members
    // any one of them may be the one reported.
    return InstallationPreferencesFailure(
        *code, reader.string(kMessageKey), reader.boolean(kRetryableKey),
        reader.boolean(kInstallationUnchangedKey), reader.optionalInt64(kCurrentRevisionKey),
        reader.optionalString(kSuggestedActionKey));
}

scene::JSONValue InstallationPreferencesFailure::toJSON() const {
    scene::JSONObject object;
    object.set(std::string(kCodeKey), toString(code));
    object.set(std::string(kMessageKey), message);
    object.set(std::string(kRetryableKey), retryable);
    object.set(std::string(kInstallationUnchangedKey), installationUnchanged);
    // Tests for presence, not for a non-zero value: a current revision of 0 is written, and only
    // an absent one is left out.
    if (currentRevision) {
        object.set(std::string(kCurrentRevisionKey), scene::jsonInteger(*currentRevision));
    }
    if (suggestedAction) {
        object.set(std::string(kSuggestedActionKey), *suggestedAction);
    }
    return object;
}

}  // namespace mirel::dashboard
