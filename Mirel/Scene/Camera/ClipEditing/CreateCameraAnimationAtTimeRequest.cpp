/*
 * Converts the request to and from JSON and derives its hash from that JSON, so a field left out
 * of toJSON would not count in the hash either. The fields shared by scene mutation requests go
 * through common helpers, and only the two proposed times are handled here.
 */
#include "Mirel/Scene/Camera/ClipEditing/CreateCameraAnimationAtTimeRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

std::size_t CreateCameraAnimationAtTimeRequest::hash() const {
    // Adding +0 turns -0 into +0, so the two equal values hash alike.
    CreateCameraAnimationAtTimeRequest canonical = *this;
    canonical.proposedStartTimeSeconds += 0.0;
    if (canonical.proposedEndTimeSeconds) {
        *canonical.proposedEndTimeSeconds += 0.0;
    }
    return canonical.toJSON().hash();
}

CreateCameraAnimationAtTimeRequest CreateCameraAnimationAtTimeRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    CreateCameraAnimationAtTimeRequest request;
    readSceneMutationRequestFields(reader, request);
    // No finiteness check is added here; the use case makes it before it commits.
    request.proposedStartTimeSeconds = reader.number("proposedStartTimeSeconds");
    request.proposedEndTimeSeconds = reader.optionalNumber("proposedEndTimeSeconds");
    return request;
}

JSONValue CreateCameraAnimationAtTimeRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("proposedStartTimeSeconds", JSONValue(proposedStartTimeSeconds));
    // An absent end writes no key, so it reads back as absent and still means adding at a time.
    if (proposedEndTimeSeconds) {
        object.set("proposedEndTimeSeconds", JSONValue(*proposedEndTimeSeconds));
    }
    return object;
}

}  // namespace mirel::scene
