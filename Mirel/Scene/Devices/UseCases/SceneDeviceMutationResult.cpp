/*
 * Converts a device mutation result to and from JSON. Both directions use the same key constants
 * and pass the nested device summaries on to their own conversion. Reading extends the coding path
 * by the element index, so a failure inside a list can name the entry that caused it.
 */
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"

#include <string>
#include <string_view>

#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

namespace {
// These keys are used for both reading and writing, so changing one alters the JSON format in both
// directions and makes results stored under the old key unreadable.
constexpr std::string_view kChangedDeviceIDsKey = "changedDeviceIDs";
constexpr std::string_view kChangedDeviceCountKey = "changedDeviceCount";
constexpr std::string_view kOmittedChangedDeviceIDCountKey = "omittedChangedDeviceIDCount";
constexpr std::string_view kTotalDeviceCountKey = "totalDeviceCount";
constexpr std::string_view kOmittedDeviceSummaryCountKey = "omittedDeviceSummaryCount";

// The path is taken by value, so the index is added to a copy and the caller can reuse its list
// path for the next element. Index 2 appends the component "2".
JSONCodingPath deviceElementPath(JSONCodingPath path, std::size_t index) {
    path.push_back(std::to_string(index));
    return path;
}
}  // namespace

// Fields are read one after another, so the first one that fails decides which failure is thrown.
// Counts are taken as written and are not compared with the list lengths, and the 128 entry limit
// is not enforced here either.
SceneDeviceMutationResult SceneDeviceMutationResult::fromJSON(const JSONValue& value,
                                                              const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDeviceMutationResult result;
    result.projectID = reader.string(kProjectIDKey);
    result.previousRevision = reader.int64(kPreviousRevisionKey);
    result.revision = reader.int64(kRevisionKey);
    result.requestID = reader.string(kRequestIDKey);
    result.changed = reader.boolean(kChangedKey);
    const JSONArray& changedIDs = reader.array(kChangedDeviceIDsKey);
    const JSONCodingPath changedPath = reader.pathFor(kChangedDeviceIDsKey);
    // Each identifier is decoded as a string but not checked against the rules for instance
    // identifiers.
    for (std::size_t index = 0; index < changedIDs.size(); ++index) {
        result.changedDeviceIDs.push_back(
            decodeJSONString(changedIDs[index], deviceElementPath(changedPath, index)));
    }
    result.changedDeviceCount = reader.int64(kChangedDeviceCountKey);
    result.omittedChangedDeviceIDCount = reader.int64(kOmittedChangedDeviceIDCountKey);
    const JSONArray& devices = reader.array(kDevicesKey);
    const JSONCodingPath devicesPath = reader.pathFor(kDevicesKey);
    for (std::size_t index = 0; index < devices.size(); ++index) {
        result.devices.push_back(
            SceneDeviceSummary::fromJSON(devices[index], deviceElementPath(devicesPath, index)));
    }
    result.totalDeviceCount = reader.int64(kTotalDeviceCountKey);
    result.omittedDeviceSummaryCount = reader.int64(kOmittedDeviceSummaryCountKey);
    result.updatedAt = readISO8601Date(reader, kUpdatedAtKey);
    // The list is decoded just when the key yields a value; otherwise the default empty list
    // stays, which lets results written without warnings still be read.
    if (reader.optionalValue(kWarningsKey) != nullptr) {
        result.warnings = decodeApplicationWarnings(reader, kWarningsKey);
    }
    return result;
}

// Writes the lists exactly as they stand, without cutting them or recomputing the counts, so
// whoever fills the struct must keep lists and counts consistent.
JSONValue SceneDeviceMutationResult::toJSON() const {
    JSONArray changedIDs;
    changedIDs.reserve(changedDeviceIDs.size());
    for (const std::string& identifier : changedDeviceIDs) {
        changedIDs.emplace_back(identifier);
    }
    JSONArray summaries;
    summaries.reserve(devices.size());
    for (const SceneDeviceSummary& summary : devices) {
        summaries.push_back(summary.toJSON());
    }
    // The warnings key is written even when the list is empty, although reading accepts its
    // absence. The two local arrays are moved into the object and must not be used afterwards.
    return JSONObject{
        {std::string(kProjectIDKey), JSONValue(projectID)},
        {std::string(kPreviousRevisionKey), jsonInteger(previousRevision)},
        {std::string(kRevisionKey), jsonInteger(revision)},
        {std::string(kRequestIDKey), JSONValue(requestID)},
        {std::string(kChangedKey), JSONValue(changed)},
        {std::string(kChangedDeviceIDsKey), JSONValue(std::move(changedIDs))},
        {std::string(kChangedDeviceCountKey), jsonInteger(changedDeviceCount)},
        {std::string(kOmittedChangedDeviceIDCountKey), jsonInteger(omittedChangedDeviceIDCount)},
        {std::string(kDevicesKey), JSONValue(std::move(summaries))},
        {std::string(kTotalDeviceCountKey), jsonInteger(totalDeviceCount)},
        {std::string(kOmittedDeviceSummaryCountKey), jsonInteger(omittedDeviceSummaryCount)},
        {std::string(kUpdatedAtKey), iso8601DateJSON(updatedAt)},
        {std::string(kWarningsKey), encodeApplicationWarnings(warnings)},
    };
}

}  // namespace mirel::scene
