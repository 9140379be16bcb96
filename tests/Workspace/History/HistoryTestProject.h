#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionBuilders.h"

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

}  // namespace mirel::workspace::testing
