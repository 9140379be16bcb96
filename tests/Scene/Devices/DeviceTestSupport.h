/*
 * Supplies JSON parsing shortcuts and a way to assert on thrown scene failures.
 * EXPECT_DOMAIN_FAILURE wraps its expression in a lambda, catches through domainFailure, then
 * compares code text and message. Its ASSERT_TRUE returns from the enclosing function when nothing
 * was thrown, so the macro fits only functions returning void, and later checks there are skipped.
 */
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene::testing {

inline JSONValue json(std::string_view text) {
    return LosslessJSONValueCodec::decode(text);
}

// The text must hold a JSON object, as the result is dereferenced unchecked. Returning by value
// copies the members out before the temporary is destroyed.
inline JSONObject jsonObject(std::string_view text) {
    return *json(text).object();
}

// The SceneDomainFailure `action` throws, or nothing when it throws none.
template <typename Action>
std::optional<SceneDomainFailure> domainFailure(Action&& action) {
    // Exceptions of other types pass through to the caller.
    try {
        action();
    } catch (const SceneDomainFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

// Asserts that `action` throws a SceneDomainFailure with this code and message.
#define EXPECT_DOMAIN_FAILURE(action, expectedCode, expectedMessage)                       \
    do {                                                                                   \
        auto caught = ::mirel::scene::testing::domainFailure([&] { (void)(action); });     \
        ASSERT_TRUE(caught.has_value()) << "no failure from " #action;                     \
        EXPECT_EQ(::mirel::scene::toString(caught->code), std::string_view(expectedCode)); \
        EXPECT_EQ(caught->message, std::string(expectedMessage));                          \
    } while (false)

}  // namespace mirel::scene::testing
