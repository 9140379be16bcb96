/*
 * Builds the parts of a counter commit, namely request, operations and output, and reads the
 * counter back from a document.
 */
#include "Workspace/History/HistoryTestProject.h"

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::workspace::testing {

using scene::JSONValue;

// The intent carries the counter too, but nothing here ties it to counterOperations, so callers
// pass the same value to both.
scene::SceneMutationIntentTransactionRequest counterRequest(const std::string& requestID,
                                                            std::int64_t expectedRevision,
                                                            std::int64_t counter) {
    scene::SceneMutationIntentTransactionRequest request;
    request.key = {kHistoryProject, "mirel.scene.canvas.update", 1, requestID};
    request.expectedRevision = expectedRevision;
    request.author = scene::SceneOperationAuthor::human;
    request.intent = JSONValue(scene::JSONObject{{"counter", JSONValue::integer(counter)}});
    return request;
}

scene::SceneMutationOperationsBuilder counterOperations(std::int64_t counter) {
    // Captures the counter by value, so the builder stays valid after this function returns.
    return [counter](const scene::SceneDocument& current) {
        // Starts from the current canvas, so its other fields survive the edit.
        scene::SceneOperationPayload::SetCanvas payload{current.canvas};
        payload.canvas.extensionFields.set("counter", JSONValue::integer(counter));
        return std::vector<scene::SceneOperationPayload>{payload};
    };
}

scene::SceneMutationResultBuilder revisionOutput() {
    return [](const scene::SceneDocument&, const scene::SceneMutationTransactionResult& result) {
        return JSONValue::integer(result.revision);
    };
}

std::int64_t counterOf(const scene::SceneDocument& document) {
    const JSONValue* counter = document.canvas.extensionFields.find("counter");
    if (counter == nullptr) {
        return -1;
    }
    // A counter that isn't an integer also reads as -1, so tests should not store -1 themselves.
    return counter->int64Value().value_or(-1);
}

}  // namespace mirel::workspace::testing
