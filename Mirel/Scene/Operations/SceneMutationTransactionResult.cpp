/*
 * Hashes a transaction's outcome, converts it to and from JSON and tells whether it belongs to a
 * given key. The hash covers the same nine fields as equality, in memory precision, while the JSON
 * form holds the time in whole seconds. A result whose updatedAt has a fraction of a second
 * therefore does not read back equal.
 */
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"

#include <functional>
#include <string_view>

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionKey.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kOperationCountKey = "operationCount";

}  // namespace

std::size_t SceneMutationTransactionResult::hash() const {
    std::size_t seed = 0;
    combineHash(seed, std::hash<std::string>{}(projectID));
    combineHash(seed, std::hash<std::string>{}(useCase));
    combineHash(seed, std::hash<std::int64_t>{}(contractMajor));
    combineHash(seed, std::hash<std::int64_t>{}(previousRevision));
    combineHash(seed, std::hash<std::int64_t>{}(revision));
    combineHash(seed, std::hash<std::string>{}(requestID));
    combineHash(seed, std::hash<bool>{}(changed));
    combineHash(seed, std::hash<std::int64_t>{}(operationCount));
    // Counts the clock's own ticks, so two times within one second give different input here
    // although their JSON text is the same.
    combineHash(seed, std::hash<std::int64_t>{}(updatedAt.time_since_epoch().count()));
    return seed;
}

// Looks at four of the nine fields. Two requests with different intents under one key both match,
// so a match alone does not show that the input was the same.
bool SceneMutationTransactionResult::matches(const SceneMutationTransactionKey& key) const {
    return projectID == key.projectID && useCase == key.useCase &&
           contractMajor == key.contractMajor && requestID == key.requestID;
}

SceneMutationTransactionResult SceneMutationTransactionResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneMutationTransactionResult result;
    result.projectID = reader.string(kProjectIDKey);
    result.useCase = reader.string(kUseCaseKey);
    result.contractMajor = reader.int64(kContractMajorKey);
    // The two revisions, changed and operationCount are read independently and not compared:
    // previousRevision 5 with revision 6 and changed false still decodes.
    result.previousRevision = reader.int64(kPreviousRevisionKey);
    result.revision = reader.int64(kRevisionKey);
    result.requestID = reader.string(kRequestIDKey);
    result.changed = reader.boolean(kChangedKey);
    result.operationCount = reader.int64(kOperationCountKey);
    result.updatedAt = readISO8601Date(reader, kUpdatedAtKey);
    return result;
}

// Writes the same keys that fromJSON requires, so a field added to one must be added to the other.
JSONValue SceneMutationTransactionResult::toJSON() const {
    return JSONObject{
        {std::string(kProjectIDKey), JSONValue(projectID)},
        {std::string(kUseCaseKey), JSONValue(useCase)},
        {std::string(kContractMajorKey), jsonInteger(contractMajor)},
        {std::string(kPreviousRevisionKey), jsonInteger(previousRevision)},
        {std::string(kRevisionKey), jsonInteger(revision)},
        {std::string(kRequestIDKey), JSONValue(requestID)},
        {std::string(kChangedKey), JSONValue(changed)},
        {std::string(kOperationCountKey), jsonInteger(operationCount)},
        {std::string(kUpdatedAtKey), iso8601DateJSON(updatedAt)},
    };
}

}  // namespace mirel::scene
