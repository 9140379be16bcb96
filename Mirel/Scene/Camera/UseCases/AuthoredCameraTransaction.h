#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"

namespace mirel::scene {

// The intent of a camera use case in its JSON form, as the typed transaction expects it.
struct AuthoredCameraIntent {
    JSONValue json;
    JSONValue toJSON() const { return json; }
};

// The fields every camera request carries.
struct AuthoredCameraRequestFields {
    const std::string& projectID;
    std::int64_t expectedRevision;
    const std::string& requestID;
    SceneOperationAuthor author;
};

// Checks the request's project identifier, revision and request identifier, in that order.
inline void validateAuthoredCameraRequest(const AuthoredCameraRequestFields& fields) {
    SceneDeviceMutationExecutor::validateRequest(fields.projectID, fields.expectedRevision,
                                                 fields.requestID);
}

// Commits one camera transaction under `useCase` after a last cancellation check. A cancellation
// leaves as the cancelled project failure; the transactor's failures pass unchanged.
template <class Output, class BuildResult>
Output commitAuthoredCamera(SceneMutationIntentTransacting& transactor,
                            const AuthoredCameraRequestFields& fields, std::string_view useCase,
                            JSONValue intent, const SceneMutationOperationsBuilder& operations,
                            BuildResult buildResult, std::stop_token stop) {
    return SceneDeviceMutationExecutor::mappingFailures([&] {
        SceneDeviceMutationExecutor::checkCancellation(stop);
        const SceneMutationTransactionKey key{fields.projectID, std::string(useCase),
                                              SceneMutationContract::kContractMajor,
                                              fields.requestID};
        return transactSceneMutation<Output>(transactor, key, fields.expectedRevision,
                                             fields.author, AuthoredCameraIntent{std::move(intent)},
                                             operations, std::move(buildResult), stop);
    });
}

}  // namespace mirel::scene
