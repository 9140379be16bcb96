#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionBuilders.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::workspace::testing {

inline const std::string kHistoryProject = "project_history";

// A canvas edit that stores `counter` in the canvas's extension fields: each commit of a new
// counter is a real change of the project.
scene::SceneMutationIntentTransactionRequest counterRequest(const std::string& requestID,
                                                            std::int64_t expectedRevision,
                                                            std::int64_t counter);
scene::SceneMutationOperationsBuilder counterOperations(std::int64_t counter);
// The committed revision, as the transaction's output.
scene::SceneMutationResultBuilder revisionOutput();
// The counter a document holds, or -1 without one.
std::int64_t counterOf(const scene::SceneDocument& document);

// The project operation failure `call` throws; a test failure when it throws none.
template <typename Call>
scene::ProjectOperationFailure failureOf(Call call) {
    try {
        call();
    } catch (const scene::ProjectOperationFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "expected a project operation failure";
    return scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::internalError,
                                          "none", false, true);
}

}  // namespace mirel::workspace::testing
