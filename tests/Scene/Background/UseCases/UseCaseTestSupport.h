#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <stop_token>

#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene::testing {

// The ProjectOperationFailure that `call` throws, or nothing (recorded as a test failure).
template <typename Call>
std::optional<ProjectOperationFailure> projectFailureOf(Call call) {
    try {
        call();
    } catch (const ProjectOperationFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "expected a ProjectOperationFailure";
    return std::nullopt;
}

// A stop token that has already been triggered.
inline std::stop_token cancelledToken() {
    static std::stop_source source;
    source.request_stop();
    return source.get_token();
}

// The object without its member `key`.
inline JSONValue withoutKey(const JSONValue& object, std::string_view key) {
    JSONObject members = *object.object();
    members.erase(key);
    return members;
}

}  // namespace mirel::scene::testing
