#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// A non-fatal note a use case result can carry. Stored with results and replayed with them.
struct ApplicationWarning {
    enum class Code { valueNormalized, compatibilityDataPreserved, resourceFallbackApplied };

    Code code = Code::valueNormalized;
    std::optional<std::string> path;
    std::optional<std::string> entityID;

    friend bool operator==(const ApplicationWarning&, const ApplicationWarning&) = default;

    // Throws JSONDecodingFailure when "code" is not one of the three texts.
    static ApplicationWarning fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

std::string_view toString(ApplicationWarning::Code code);
std::optional<ApplicationWarning::Code> applicationWarningCodeFromString(std::string_view text);

}  // namespace mirel::scene
