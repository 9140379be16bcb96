/*
 * Commits a complete device appearance as one scene mutation and converts its request and result
 * to and from JSON. Execution checks the request's identity, validates the settings, looks for
 * cancellation, and then hands the transaction two callbacks: one supplies the single operation,
 * the other builds the result from the committed document. The validated settings, not the ones in
 * the request, are used from then on. The JSON member names are written out in both directions, so
 * a change to one must be made in the other.
 */
#include "Mirel/Workspace/Devices/Appearance/UpdateSceneDeviceAppearanceUseCase.h"

#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceValidator.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

UpdateSceneDeviceAppearanceRequest UpdateSceneDeviceAppearanceRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceAppearanceRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    // The nested decoders receive the extended path, so a failure inside them can name the member
    // it came from.
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.settings = SceneDeviceAppearanceSettings::fromJSON(reader.value("settings"),
                                                               reader.pathFor("settings"));
    return request;
}

// Writes exactly the members that fromJSON requires, so a request survives the round trip.
JSONValue UpdateSceneDeviceAppearanceRequest::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)},
                      {"settings", settings.toJSON()}};
}

UpdateSceneDeviceAppearanceResult UpdateSceneDeviceAppearanceResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceAppearanceResult result;
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    result.changed = reader.boolean("changed");
    const JSONArray& changedIDs = reader.array("changedEntityIDs");
    for (std::size_t index = 0; index < changedIDs.size(); ++index) {
        // The path is built afresh for each element, so a bad third entry is reported under
        // changedEntityIDs, "2".
        JSONCodingPath elementPath = reader.pathFor("changedEntityIDs");
        elementPath.push_back(std::to_string(index));
        result.changedEntityIDs.push_back(decodeJSONString(changedIDs[index], elementPath));
    }
    result.updatedAt = readISO8601Date(reader, "updatedAt");
    result.settings = SceneDeviceAppearanceSettings::fromJSON(reader.value("settings"),
                                                              reader.pathFor("settings"));
    // The only member that may be missing; toJSON nevertheless writes it even when the list is
    // empty.
    result.warnings = decodeOptionalApplicationWarnings(reader);
    return result;
}

JSONValue UpdateSceneDeviceAppearanceResult::toJSON() const {
    JSONArray changedIDs;
    for (const std::string& id : changedEntityIDs)
        changedIDs.push_back(JSONValue(id));
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"previousRevision", jsonInteger(previousRevision)},
                      {"revision", jsonInteger(revision)},
                      {"requestID", JSONValue(requestID)},
                      {"changed", changed},
                      {"changedEntityIDs", JSONValue(std::move(changedIDs))},
                      {"updatedAt", iso8601DateJSON(updatedAt)},
                      {"settings", settings.toJSON()},
                      {"warnings", encodeApplicationWarnings(warnings)}};
}

// Keeps no state between calls: what one commit needs lives in locals, and the transactor is the
// only thing shared.
UpdateSceneDeviceAppearanceResult UpdateSceneDeviceAppearanceUseCase::execute(
    const UpdateSceneDeviceAppearanceRequest& request, std::stop_token stop) const {
    // Runs first, so a malformed identity is refused before the settings are looked at or a
    // transaction is started.
    SceneUseCaseChecks::validateRequestIdentity(request.projectID, request.expectedRevision,
                                                request.requestID);
    SceneDeviceAppearanceSettings settings;
    // The validator's own failure is translated here into the operation failure that callers
    // expect, and its return value is kept because that is what gets committed.
    SceneUseCaseChecks::mappingFailures(
        [&] { settings = SceneDeviceAppearanceValidator::validated(request.settings); });
    // The last check made here before the transaction; from then on the stop token passed along is
    // what carries a cancellation.
    SceneUseCaseChecks::throwIfCancelled(stop);

    // Payload and transaction receive the same validated value, so the operation and the settings
    // recorded with the request cannot differ.
    const SceneOperationPayload payload = SceneOperationPayload::SetDeviceAppearance{settings};
    // The request id counts only together with the project, use case and contract major: the same
    // id sent for another project makes a different key.
    const SceneMutationTransactionKey key{
        request.projectID, std::string(SceneMutationContract::useCase(payload.kind())),
        SceneMutationContract::kContractMajor, request.requestID};
    UpdateSceneDeviceAppearanceResult result;
    // The result is declared outside and assigned inside, because the wrapper is there to
    // translate failures and hands nothing back.
    SceneUseCaseChecks::mappingFailures([&] {
        result = transactSceneMutation<UpdateSceneDeviceAppearanceResult>(
            transactor_, key, request.expectedRevision, request.author, settings,
            [&payload](const SceneDocument&) {
                // The current document is not consulted: the settings replace the whole
                // appearance, so the operation is the same whatever the scene holds.
                return std::vector<SceneOperationPayload>{payload};
            },
            [](const SceneDocument& committed, const SceneMutationTransactionResult& transaction) {
                UpdateSceneDeviceAppearanceResult built;
                built.projectID = transaction.projectID;
                built.previousRevision = transaction.previousRevision;
                built.revision = transaction.revision;
                built.requestID = transaction.requestID;
                built.changed = transaction.changed;
                // Left empty for a commit that changed nothing, so changed and changedEntityIDs
                // agree.
                if (transaction.changed)
                    built.changedEntityIDs = {UpdateSceneDeviceAppearanceResult::kChangedEntityID};
                built.updatedAt = transaction.updatedAt;
                // Read from the committed document, not copied from the request, so the caller
                // sees what was really stored.
                built.settings = SceneDeviceAppearanceProjection::settings(committed);
                return built;
            },
            stop);
    });
    return result;
}

}  // namespace mirel::scene
