#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::dashboard {

// The failure every operation on the installation preferences reports. The message is a complete
// sentence shown to the user unchanged and is also the failure's description.
class InstallationPreferencesFailure : public std::exception {
public:
    enum class Code {
        invalidArgument,
        revisionConflict,
        requestIDReused,
        storeBusy,
        storeUnavailable,
        storeCorrupt,
        commitOutcomeUnknown,
        shortcutConflict,
        reservedShortcut,
        cancelled,
    };
    static constexpr int kCodeCount = 10;

    InstallationPreferencesFailure(Code code, std::string message, bool retryable,
                                   bool installationUnchanged,
                                   std::optional<std::int64_t> currentRevision = std::nullopt,
                                   std::optional<std::string> suggestedAction = std::nullopt);

    // Not retryable, nothing written, no revision and no suggested action: the form of every
    // contract and catalog check.
    static InstallationPreferencesFailure validation(Code code, std::string message);

    Code code;
    std::string message;
    bool retryable;
    // Nothing was written.
    bool installationUnchanged;
    std::optional<std::int64_t> currentRevision;
    std::optional<std::string> suggestedAction;

    const char* what() const noexcept override { return message.c_str(); }
    friend bool operator==(const InstallationPreferencesFailure& lhs,
                           const InstallationPreferencesFailure& rhs);

    // Throws scene::JSONDecodingFailure for an unknown code or a missing or mistyped member.
    static InstallationPreferencesFailure fromJSON(const scene::JSONValue& value,
                                                   const scene::JSONCodingPath& path = {});
    // The two optional members are left out when absent.
    scene::JSONValue toJSON() const;
};

// The stored text of a code ("shortcut_conflict"), and back by exact match.
std::string_view toString(InstallationPreferencesFailure::Code code);
std::optional<InstallationPreferencesFailure::Code> installationPreferencesFailureCodeFromString(
    std::string_view text);

}  // namespace mirel::dashboard
