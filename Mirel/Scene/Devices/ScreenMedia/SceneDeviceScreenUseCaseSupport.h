#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

// The part every screen use case's request shares: the transaction and the screen slot.
struct SceneDeviceScreenTargetRequest {
    const std::string& projectID;
    std::int64_t expectedRevision;
    const std::string& requestID;
    SceneOperationAuthor author;
    const std::string& instanceID;
    const std::string& expectedDeviceID;
    const std::string& screenSlotID;
};

// The steps the screen use cases share around their own operation builder. Included only by
// those use cases.
namespace SceneDeviceScreenUseCaseSupport {

// The presentation of slot `screenSlotID` of instance `instanceID` in `document` while the instance
// is still `expectedDeviceID` and the slot still shows the asset `expectedMediaAssetID` (a video,
// when `requireVideo`); nothing otherwise. Throws what finding the instance throws.
std::optional<SceneDeviceScreenPresentation> presentationShowingMedia(
    const SceneDocument& document, const std::string& instanceID,
    const std::string& expectedDeviceID, const std::string& screenSlotID,
    const std::string& expectedMediaAssetID, bool requireVideo = false);

// The same for the slot and asset a request names.
template <class Request>
std::optional<SceneDeviceScreenPresentation> presentationShowingMedia(const Request& request,
                                                                      const SceneDocument& document,
                                                                      bool requireVideo = false) {
    return presentationShowingMedia(document, request.instanceID, request.expectedDeviceID,
                                    request.screenSlotID, request.expectedMediaAssetID,
                                    requireVideo);
}

// Checks the request and the screen identifiers (and the media asset identifier when given),
// confirms the slot with the catalog when a validator is present, then commits the one payload
// `buildPayload(current)` returns with `intent` fingerprinted under `contractIdentifier`, and
// answers with the mutation result naming the instance.
template <class Intent, class BuildPayload>
SceneDeviceMutationResult commit(
    const SceneDeviceScreenTargetRequest& target, const char* contractIdentifier,
    const Intent& intent, const std::optional<std::string>& expectedMediaAssetID,
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator,
    SceneMutationIntentTransacting& transactor, BuildPayload buildPayload,
    const std::stop_token& stop) {
    using namespace SceneDeviceMutationExecutor;
    return mappingFailures([&] {
        validateRequest(target.projectID, target.expectedRevision, target.requestID);
        SceneDeviceScreenValidator::validateIdentifier(target.instanceID);
        SceneDeviceScreenValidator::validateIdentifier(target.expectedDeviceID);
        SceneDeviceScreenValidator::validateIdentifier(target.screenSlotID);
        if (expectedMediaAssetID) {
            SceneBackgroundMediaValidator::validateAssetID(*expectedMediaAssetID);
        }
        checkCancellation(stop);
        if (catalogValidator != nullptr) {
            catalogValidator->validateScreenSlot(target.screenSlotID, target.expectedDeviceID,
                                                 stop);
            checkCancellation(stop);
        }
        const SceneMutationTransactionKey key{target.projectID, contractIdentifier,
                                              SceneMutationContract::kContractMajor,
                                              target.requestID};
        const std::string& instanceID = target.instanceID;
        return transactSceneMutation<SceneDeviceMutationResult>(
            transactor, key, target.expectedRevision, target.author, intent,
            [&buildPayload](const SceneDocument& current) {
                return std::vector<SceneOperationPayload>{buildPayload(current)};
            },
            [&instanceID](const SceneDocument& committed,
                          const SceneMutationTransactionResult& transaction) {
                return result(transaction, committed, {instanceID});
            },
            stop);
    });
}

}  // namespace SceneDeviceScreenUseCaseSupport

}  // namespace mirel::scene
