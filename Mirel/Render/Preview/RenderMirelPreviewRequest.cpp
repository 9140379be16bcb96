/*
 * Converts preview requests, stills and results to and from JSON. Request JSON feeds the
 * renderer's fingerprint, and result JSON is stored in the receipt and read back on replay, so the
 * key names here are also a disk format. The readers check presence and type only; ranges such as
 * the number of times or the pixel size are left to the use case.
 */
#include "Mirel/Render/Preview/RenderMirelPreviewRequest.h"

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::render {

RenderMirelPreviewRequest RenderMirelPreviewRequest::fromJSON(const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    RenderMirelPreviewRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    const scene::JSONArray& times = reader.array("timesSeconds");
    // Goes through the elements by hand because each one needs its own type check. One element
    // that is not a number fails the whole request, and an empty array gives an empty list without
    // an error.
    for (std::size_t index = 0; index < times.size(); ++index) {
        const auto number = times[index].number();
        if (!number) {
            throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::typeMismatch,
                                             reader.pathFor("timesSeconds"), "Expected a number.");
        }
        request.timesSeconds.push_back(*number);
    }
    request.width = reader.int64("width");
    request.height = reader.int64("height");
    return request;
}

// Renaming a key or changing how a number is written changes the fingerprint. Receipts already on
// disk would then no longer match, and repeating their requests would be refused as a reused
// identifier.
scene::JSONValue RenderMirelPreviewRequest::toJSON() const {
    scene::JSONObject object;
    object.set("projectID", scene::JSONValue(projectID));
    object.set("expectedRevision", scene::JSONValue::integer(expectedRevision));
    object.set("requestID", scene::JSONValue(requestID));
    scene::JSONArray times;
    for (double time : timesSeconds) {
        times.push_back(scene::JSONValue(time));
    }
    object.set("timesSeconds", scene::JSONValue(std::move(times)));
    object.set("width", scene::JSONValue::integer(width));
    object.set("height", scene::JSONValue::integer(height));
    return scene::JSONValue(std::move(object));
}

MirelPreviewFrame MirelPreviewFrame::fromJSON(const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    MirelPreviewFrame frame;
    frame.timeSeconds = reader.number("timeSeconds");
    // The newer key wins when both are present. When both are missing, the failure comes from the
    // read of "fileURL".
    const auto outputURI = reader.optionalString("outputURI");
    frame.outputURI = outputURI ? *outputURI : reader.string("fileURL");
    frame.width = reader.int64("width");
    frame.height = reader.int64("height");
    frame.mimeType = reader.string("mimeType");
    return frame;
}

scene::JSONValue MirelPreviewFrame::toJSON() const {
    scene::JSONObject object;
    object.set("timeSeconds", scene::JSONValue(timeSeconds));
    object.set("outputURI", scene::JSONValue(outputURI));
    object.set("width", scene::JSONValue::integer(width));
    object.set("height", scene::JSONValue::integer(height));
    object.set("mimeType", scene::JSONValue(mimeType));
    return scene::JSONValue(std::move(object));
}

RenderMirelPreviewResult RenderMirelPreviewResult::fromJSON(const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    RenderMirelPreviewResult result;
    result.projectID = reader.string("projectID");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    // Keeps the stored order, which is the order of the requested times; one bad still fails the
    // whole result.
    for (const scene::JSONValue& frame : reader.array("frames")) {
        result.frames.push_back(MirelPreviewFrame::fromJSON(frame));
    }
    return result;
}

// What is written here must stay readable by fromJSON, or stored requests can no longer be
// replayed.
scene::JSONValue RenderMirelPreviewResult::toJSON() const {
    scene::JSONObject object;
    object.set("projectID", scene::JSONValue(projectID));
    object.set("revision", scene::JSONValue::integer(revision));
    object.set("requestID", scene::JSONValue(requestID));
    scene::JSONArray list;
    for (const MirelPreviewFrame& frame : frames) {
        list.push_back(frame.toJSON());
    }
    object.set("frames", scene::JSONValue(std::move(list)));
    return scene::JSONValue(std::move(object));
}

}  // namespace mirel::render
