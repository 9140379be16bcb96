#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::scene {

struct SceneDocument;
struct SceneOperationPayload;
struct SceneMutationTransactionResult;
class SceneMutationIntentTransacting;

// What the device use cases share: the request check, the commit of one payload, the result they
// all answer with, and the rule by which their failures reach the caller.
namespace SceneDeviceMutationExecutor {

// The project identifier, a non-negative expected revision and the request identifier, in that
// order. Throws ProjectOperationFailure.
void validateRequest(std::string_view projectID, std::int64_t expectedRevision,
                     std::string_view requestID);

// Throws the cancelled project failure when `stop` has been requested.
void checkCancellation(const std::stop_token& stop);

// Commits one payload under the contract of its kind, with the payload as the intent, and
// reports `changedDeviceIDs` as the changed instances.
SceneDeviceMutationResult execute(const std::string& projectID, std::int64_t expectedRevision,
                                  const std::string& requestID, SceneOperationAuthor author,
                                  const SceneOperationPayload& payload,
                                  const std::vector<std::string>& changedDeviceIDs,
                                  SceneMutationIntentTransacting& transactor, std::stop_token stop);

// The result of a committed transaction: the distinct changed identifiers (none when nothing
// changed) and the summaries of the committed devices, each list cut at 128 entries.
// Throws SceneDomainFailure when the committed devices cannot be read.
SceneDeviceMutationResult result(const SceneMutationTransactionResult& transaction,
                                 const SceneDocument& document,
                                 const std::vector<std::string>& changedDeviceIDs);

// Runs `body` so that a scene failure leaves as the project failure of the same code and a
// noticed cancellation as the cancelled failure; every other failure passes unchanged.
template <class Body>
auto mappingFailures(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const SceneDomainFailure& failure) {
        throw ProjectOperationFailure(failure);
    } catch (const support::OperationCancelled&) {
        throw ProjectRequestValidator::cancelledFailure();
    }
}

}  // namespace SceneDeviceMutationExecutor

}  // namespace mirel::scene
