/*
 * Turns one prepared device operation into a committed scene mutation and a bounded report of the
 * outcome. The execute function checks the request, derives a transaction key, hands payload and
 * callbacks to the typed transaction, and lets the result function build the answer from the
 * committed document. The whole path runs inside mappingFailures, so scene failures and
 * cancellations leave as project failures.
 */
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"

#include <algorithm>
#include <unordered_set>

#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene::SceneDeviceMutationExecutor {

// The checks run in sequence and the first failing one throws, so a request with several bad
// fields reports just the earliest of them.
void validateRequest(std::string_view projectID, std::int64_t expectedRevision,
                     std::string_view requestID) {
    ProjectRequestValidator::validateProjectID(projectID);
    ProjectRequestValidator::validateExpectedRevision(expectedRevision);
    ProjectRequestValidator::validateRequestID(requestID);
}

void checkCancellation(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw ProjectRequestValidator::cancelledFailure();
    }
}

SceneDeviceMutationResult execute(const std::string& projectID, std::int64_t expectedRevision,
                                  const std::string& requestID, SceneOperationAuthor author,
                                  const SceneOperationPayload& payload,
                                  const std::vector<std::string>& changedDeviceIDs,
                                  SceneMutationIntentTransacting& transactor,
                                  std::stop_token stop) {
    return mappingFailures([&] {
        validateRequest(projectID, expectedRevision, requestID);
        checkCancellation(stop);
        // The use case name in the key comes from the payload's kind, so the same request
        // identifier sent with another kind of payload forms a different key when the names
        // differ.
        const SceneMutationTransactionKey key{
            projectID, std::string(SceneMutationContract::useCase(payload.kind())),
            SceneMutationContract::kContractMajor, requestID};
        return transactSceneMutation<SceneDeviceMutationResult>(
            transactor, key, expectedRevision, author, payload,
            [&payload](const SceneDocument&) {
                // The operation was fixed before the transaction began, so the scene document
                // passed in is ignored. The payload is captured by reference and must stay alive
                // until the transaction call returns.
                return std::vector<SceneOperationPayload>{payload};
            },
            [&changedDeviceIDs](const SceneDocument& committed,
                                const SceneMutationTransactionResult& transaction) {
                return result(transaction, committed, changedDeviceIDs);
            },
            stop);
    });
}

// The changed identifiers come from the caller and the device summaries from the committed
// document, so an unchanged transaction still reports the devices while its changed list stays
// empty.
SceneDeviceMutationResult result(const SceneMutationTransactionResult& transaction,
                                 const SceneDocument& document,
                                 const std::vector<std::string>& changedDeviceIDs) {
    const auto devices = SceneDeviceProjection::sharedDevices(document);
    const std::size_t limit = SceneDeviceMutationResult::kMaximumListedEntries;

    std::vector<std::string> distinct;
    if (transaction.changed) {
        std::unordered_set<std::string> seen;
        for (const std::string& identifier : changedDeviceIDs) {
            // The insert succeeds just for the first occurrence, which removes duplicates but
            // keeps the caller's order: "a", "b", "a" becomes "a", "b". The set alone would lose
            // that order.
            if (seen.insert(identifier).second) {
                distinct.push_back(identifier);
            }
        }
    }

    SceneDeviceMutationResult output;
    output.projectID = transaction.projectID;
    output.previousRevision = transaction.previousRevision;
    output.revision = transaction.revision;
    output.requestID = transaction.requestID;
    output.changed = transaction.changed;
    // The full count has to be taken before the list is cut. With 130 distinct identifiers the
    // count is 130, the list keeps the first 128 and the omitted count is 2.
    output.changedDeviceCount = static_cast<std::int64_t>(distinct.size());
    distinct.resize(std::min(distinct.size(), limit));
    output.omittedChangedDeviceIDCount =
        output.changedDeviceCount - static_cast<std::int64_t>(distinct.size());
    output.changedDeviceIDs = std::move(distinct);

    const std::size_t listed = std::min(devices->size(), limit);
    output.devices.reserve(listed);
    for (std::size_t index = 0; index < listed; ++index) {
        output.devices.push_back(SceneDeviceSummary::of((*devices)[index]));
    }
    // The total comes from the committed devices and not from the listed summaries, so listed plus
    // omitted adds up to it. With 5 devices, 5 are listed and 0 omitted.
    output.totalDeviceCount = static_cast<std::int64_t>(devices->size());
    output.omittedDeviceSummaryCount = output.totalDeviceCount - static_cast<std::int64_t>(listed);
    output.updatedAt = transaction.updatedAt;
    return output;
}

}  // namespace mirel::scene::SceneDeviceMutationExecutor
