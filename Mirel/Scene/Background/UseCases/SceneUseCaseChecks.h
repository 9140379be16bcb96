#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string_view>

namespace mirel::scene {

// The checks every scene use case runs, in this order, before its own: the project identifier, an
// expected revision below 0 ("revision_conflict", "The selected project revision is invalid."),
// then the request identifier. Each throws ProjectOperationFailure.
namespace SceneUseCaseChecks {

void validateRequestIdentity(std::string_view projectID, std::int64_t expectedRevision,
                             std::string_view requestID);
// Throws the shared cancelled failure when `stop` has been requested.
void throwIfCancelled(const std::stop_token& stop);
// Runs `body` and maps what leaves it: a SceneDomainFailure becomes the project failure of the
// same code, a support::OperationCancelled the shared cancelled failure; a
// ProjectOperationFailure and every other error pass unchanged.
void mappingFailures(const std::function<void()>& body);

}  // namespace SceneUseCaseChecks

}  // namespace mirel::scene
