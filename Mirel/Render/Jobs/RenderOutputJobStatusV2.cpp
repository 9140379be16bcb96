/*
 * Converts render job records to and from JSON and maps their state and phase enums through fixed
 * name tables. Decoding wraps a value in a JSONRecordReader that carries the coding path, and
 * nested records get that path extended by their own key, so a failure can name its field.
 * Encoding builds an object from the required keys and adds optional ones afterwards. The
 * acceptance record is only encoded: from() cuts it out of a full status. The functions work on
 * values and keep no state between calls.
 */
#include "Mirel/Render/Jobs/RenderOutputJobStatusV2.h"

#include <array>

#include "Mirel/Render/Output/SubmitRenderOutputRequest.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::render {
namespace {

using scene::JSONArray;
using scene::JSONCodingPath;
using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

// Indexed by the numeric value of RenderOutputJobStateV2, so the order must be that of the enum.
// The strings are also the values in stored JSON: after renaming one, records written before would
// fail to decode.
constexpr std::array<std::string_view, 5> kStates{"queued", "running", "succeeded", "failed",
                                                  "cancelled"};
// Same rule as kStates, for the phase enum: encoding is enumerator 2 and its name stands at index
// 2.
constexpr std::array<std::string_view, 8> kPhases{"preparing",  "snapshotting", "encoding",
                                                  "validating", "committing",   "succeeded",
                                                  "failed",     "cancelled"};

// Reverse lookup by linear search. The position found is cast straight to the enum, which holds
// only for enums numbered from 0 without gaps: in kStates "failed" matches at index 3, the value
// of RenderOutputJobStateV2::failed. The comparison is exact, so "Failed" gives nullopt.
template <typename Enum, std::size_t N>
std::optional<Enum> indexOf(const std::array<std::string_view, N>& names, std::string_view text) {
    for (std::size_t index = 0; index < N; ++index) {
        if (names[index] == text) {
            return static_cast<Enum>(index);
        }
    }
    return std::nullopt;
}

// Shared by the status and the cancel result. An unknown name becomes a dataCorrupted failure at
// the key's own path and not a default state, so a bad record can't pass for a queued job.
RenderOutputJobStateV2 decodeState(const JSONRecordReader& reader, std::string_view key) {
    const auto state = renderOutputJobStateFromString(reader.string(key));
    if (!state) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                                  "Unknown render job state.");
    }
    return *state;
}

// A missing time stays nullopt, but one that is present must decode: a failure from the clock is
// not swallowed here.
std::optional<RenderJobTime> optionalTime(const JSONRecordReader& reader, std::string_view key) {
    if (const JSONValue* value = reader.optionalValue(key)) {
        return RenderJobClock::decode(*value, reader.pathFor(key));
    }
    return std::nullopt;
}

// The normalized output repeats the contract version inside itself, so it is decoded here as well
// as at the top of the status. The reader's members are wrapped in a JSONValue again because the
// version function takes a value, not a reader.
NormalizedRenderOutputV2 decodeNormalized(const JSONRecordReader& reader) {
    decodeRenderContractVersion(JSONValue(reader.members()), reader.path());
    return {RenderOutputDefinitionV2::fromJSON(reader.value("definition"),
                                               reader.pathFor("definition"))};
}

JSONValue encodeNormalized(const NormalizedRenderOutputV2& output) {
    return JSONObject{{"contractVersion", scene::jsonInteger(2)},
                      {"definition", output.definition.toJSON()}};
}

JSONArray encodeWarnings(const std::vector<scene::ApplicationWarning>& warnings) {
    JSONArray array;
    for (const auto& warning : warnings) {
        array.push_back(warning.toJSON());
    }
    return array;
}

}  // namespace

// The state must be one of the enumerators, as its number is used as the index without a range
// check. The view points at a string literal and stays valid for the whole program.
std::string_view toString(RenderOutputJobStateV2 state) {
    return kStates[static_cast<std::size_t>(state)];
}
std::string_view toString(RenderOutputJobPhaseV2 phase) {
    return kPhases[static_cast<std::size_t>(phase)];
}
std::optional<RenderOutputJobStateV2> renderOutputJobStateFromString(std::string_view text) {
    return indexOf<RenderOutputJobStateV2>(kStates, text);
}
std::optional<RenderOutputJobPhaseV2> renderOutputJobPhaseFromString(std::string_view text) {
    return indexOf<RenderOutputJobPhaseV2>(kPhases, text);
}
// queued and running are the two states left out. A state added to the enum counts as unfinished
// until it is listed here.
bool isTerminal(RenderOutputJobStateV2 state) {
    return state == RenderOutputJobStateV2::succeeded || state == RenderOutputJobStateV2::failed ||
           state == RenderOutputJobStateV2::cancelled;
}

RenderOutputArtifactV2 RenderOutputArtifactV2::fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.string("outputURI"), reader.optionalInt64("byteCount")};
}

JSONValue RenderOutputArtifactV2::toJSON() const {
    JSONObject object{{"outputURI", outputURI}};
    if (byteCount) {
        object.set("byteCount", scene::jsonInteger(*byteCount));
    }
    return object;
}

RenderOutputQualitySummaryV2 RenderOutputQualitySummaryV2::fromJSON(const JSONValue& value,
                                                                    const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.boolean("validationPassed"),
            RenderJobClock::decode(reader.value("validatedAt"), reader.pathFor("validatedAt")),
            reader.int64("itemCount"), reader.int64("byteCount")};
}

JSONValue RenderOutputQualitySummaryV2::toJSON() const {
    return JSONObject{{"validationPassed", validationPassed},
                      {"validatedAt", RenderJobClock::encode(validatedAt)},
                      {"itemCount", scene::jsonInteger(itemCount)},
                      {"byteCount", scene::jsonInteger(byteCount)}};
}

RenderOutputJobStatusV2 RenderOutputJobStatusV2::fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    RenderOutputJobStatusV2 status;
    // Taken as stored, without comparing it with kRecordSchemaVersion, so a decoded status keeps
    // its number when it is written again.
    status.recordSchemaVersion = reader.int64("recordSchemaVersion");
    // The result is not kept, as toJSON writes version 2 itself. It runs before the fields below,
    // so a version failure is thrown ahead of errors in them.
    decodeRenderContractVersion(value, path);
    status.jobID = reader.string("jobID");
    status.projectID = reader.string("projectID");
    status.projectRevision = reader.int64("projectRevision");
    status.requestID = reader.string("requestID");
    status.retryOfJobID = reader.optionalString("retryOfJobID");
    status.state = decodeState(reader, "state");
    const auto phase = renderOutputJobPhaseFromString(reader.string("phase"));
    if (!phase) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor("phase"),
                                  "Unknown render job phase.");
    }
    status.phase = *phase;
    status.progress = reader.number("progress");
    status.createdAt =
        RenderJobClock::decode(reader.value("createdAt"), reader.pathFor("createdAt"));
    status.startedAt = optionalTime(reader, "startedAt");
    status.updatedAt =
        RenderJobClock::decode(reader.value("updatedAt"), reader.pathFor("updatedAt"));
    status.finishedAt = optionalTime(reader, "finishedAt");
    status.retryEligible = reader.boolean("retryEligible");
    status.cancellationRequested = reader.boolean("cancellationRequested");
    status.normalizedOutput = decodeNormalized(reader.object("normalizedOutput"));
    const JSONArray& warnings = reader.array("warnings");
    for (std::size_t index = 0; index < warnings.size(); ++index) {
        // A fresh path for each entry, so a failure in the second warning is reported under
        // warnings and index 1, not for the array as a whole.
        JSONCodingPath warningPath = reader.pathFor("warnings");
        warningPath.push_back(std::to_string(index));
        status.warnings.push_back(
            scene::ApplicationWarning::fromJSON(warnings[index], warningPath));
    }
    if (const JSONValue* artifact = reader.optionalValue("artifact")) {
        status.artifact = RenderOutputArtifactV2::fromJSON(*artifact, reader.pathFor("artifact"));
    }
    if (const JSONValue* quality = reader.optionalValue("quality")) {
        status.quality =
            RenderOutputQualitySummaryV2::fromJSON(*quality, reader.pathFor("quality"));
    }
    if (const JSONValue* failure = reader.optionalValue("failure")) {
        status.failure =
            scene::ProjectOperationFailure::fromJSON(*failure, reader.pathFor("failure"));
    }
    return status;
}

JSONValue RenderOutputJobStatusV2::toJSON() const {
    JSONObject object{
        {"recordSchemaVersion", scene::jsonInteger(recordSchemaVersion)},
        {"contractVersion", scene::jsonInteger(2)},
        {"jobID", jobID},
        {"projectID", projectID},
        {"projectRevision", scene::jsonInteger(projectRevision)},
        {"requestID", requestID},
        {"state", toString(state)},
        {"phase", toString(phase)},
        {"progress", progress},
        {"createdAt", RenderJobClock::encode(createdAt)},
        {"updatedAt", RenderJobClock::encode(updatedAt)},
        {"retryEligible", retryEligible},
        {"cancellationRequested", cancellationRequested},
        {"normalizedOutput", encodeNormalized(normalizedOutput)},
        {"warnings", encodeWarnings(warnings)},
    };
    // Absent optionals leave their key out instead of writing a null, and fromJSON reads a missing
    // key back as nullopt.
    if (retryOfJobID) {
        object.set("retryOfJobID", JSONValue(*retryOfJobID));
    }
    if (startedAt) {
        object.set("startedAt", RenderJobClock::encode(*startedAt));
    }
    if (finishedAt) {
        object.set("finishedAt", RenderJobClock::encode(*finishedAt));
    }
    if (artifact) {
        object.set("artifact", artifact->toJSON());
    }
    if (quality) {
        object.set("quality", quality->toJSON());
    }
    if (failure) {
        object.set("failure", failure->toJSON());
    }
    return object;
}

// Copies the status at one moment, so later changes don't reach the acceptance. The initializer
// goes by position, and jobID, projectID and requestID are all strings: a swap among them would
// still compile.
RenderOutputJobAcceptedV2 RenderOutputJobAcceptedV2::from(const RenderOutputJobStatusV2& status) {
    return {status.jobID, status.projectID,        status.projectRevision, status.requestID,
            status.state, status.normalizedOutput, status.warnings};
}

JSONValue RenderOutputJobAcceptedV2::toJSON() const {
    return JSONObject{{"contractVersion", scene::jsonInteger(2)},
                      {"jobID", jobID},
                      {"projectID", projectID},
                      {"projectRevision", scene::jsonInteger(projectRevision)},
                      {"requestID", requestID},
                      {"state", toString(state)},
                      {"normalizedOutput", encodeNormalized(normalizedOutput)},
                      {"warnings", encodeWarnings(warnings)}};
}

CancelRenderOutputJobResult CancelRenderOutputJobResult::fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // Filled by position too, with projectID before jobID, the reverse of the acceptance record.
    return {reader.string("projectID"),
            reader.string("jobID"),
            reader.string("requestID"),
            reader.int64("projectRevision"),
            reader.boolean("cancellationRequested"),
            decodeState(reader, "state")};
}

// Unlike the status and the acceptance, this record carries no contract version.
JSONValue CancelRenderOutputJobResult::toJSON() const {
    return JSONObject{{"projectID", projectID},
                      {"jobID", jobID},
                      {"requestID", requestID},
                      {"projectRevision", scene::jsonInteger(projectRevision)},
                      {"cancellationRequested", cancellationRequested},
                      {"state", toString(state)}};
}

}  // namespace mirel::render
