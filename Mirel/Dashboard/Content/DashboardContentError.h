#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::dashboard {

// The failure of a dashboard load. The message and suggested action are English sentences.
class DashboardContentError : public std::exception {
public:
    enum class Code { invalidArgument, resourceUnavailable, resourceIntegrityFailed, cancelled };

    DashboardContentError(Code code, std::string message, bool retryable, bool projectUnchanged,
                          std::optional<std::string> suggestedAction = std::nullopt);

    Code code;
    std::string message;
    bool retryable;
    bool projectUnchanged;
    std::optional<std::string> suggestedAction;

    const char* what() const noexcept override { return message.c_str(); }
    friend bool operator==(const DashboardContentError& lhs, const DashboardContentError& rhs);

    // Keys are the field names; "suggestedAction" is left out when absent. Throws
    // scene::JSONDecodingFailure.
    static DashboardContentError fromJSON(const scene::JSONValue& value,
                                          const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// "invalid_argument", "resource_unavailable", "resource_integrity_failed", "cancelled", and back.
std::string_view toString(DashboardContentError::Code code);
std::optional<DashboardContentError::Code> dashboardContentErrorCodeFromString(
    std::string_view text);

}  // namespace mirel::dashboard
