#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "Mirel/Agent/Runtime/ProjectConversationFailure.h"

namespace mirel::conversation::testing {

// The code of the conversation failure that `body` throws; a test failure when it throws none.
inline agent::ProjectConversationFailure::Code failureCode(const std::function<void()>& body) {
    try {
        body();
    } catch (const agent::ProjectConversationFailure& failure) {
        return failure.code;
    }
    ADD_FAILURE() << "no failure";
    return agent::ProjectConversationFailure::Code::internalError;
}

}  // namespace mirel::conversation::testing
