#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene::testing {

inline JSONValue json(std::string_view text) {
    return LosslessJSONValueCodec::decode(text);
}

// The SceneDomainFailure that `call` throws, or nothing (recorded as a test failure).
template <typename Call>
std::optional<SceneDomainFailure> domainFailureOf(Call call) {
    try {
        call();
    } catch (const SceneDomainFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "expected a SceneDomainFailure";
    return std::nullopt;
}

// The message of the "invalid_background" failure that `call` throws, or "" when it throws none
// or one of another code.
template <typename Call>
std::string backgroundFailureMessage(Call call) {
    try {
        call();
    } catch (const SceneDomainFailure& failure) {
        EXPECT_EQ(failure.code, SceneDomainFailure::Code::invalidBackground);
        return failure.message;
    }
    return "";
}

inline const JSONValue& member(const JSONValue& object, std::string_view key) {
    return object.object()->at(key);
}

}  // namespace mirel::scene::testing
