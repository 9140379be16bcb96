/*
 * Hashes the identity fields of a transaction and converts them to and from a flat JSON object.
 * Requests nest that object under "key", so it is part of the text their fingerprint covers.
 */
#include "Mirel/Scene/Operations/SceneMutationTransactionKey.h"

#include <functional>
#include <string_view>

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {}  // namespace

std::size_t SceneMutationTransactionKey::hash() const {
    // Mixes in the same four fields that equality compares, so equal keys hash alike.
    std::size_t seed = 0;
    combineHash(seed, std::hash<std::string>{}(projectID));
    combineHash(seed, std::hash<std::string>{}(useCase));
    combineHash(seed, std::hash<std::int64_t>{}(contractMajor));
    combineHash(seed, std::hash<std::string>{}(requestID));
    return seed;
}

SceneMutationTransactionKey SceneMutationTransactionKey::fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneMutationTransactionKey key;
    key.projectID = reader.string(kProjectIDKey);
    key.useCase = reader.string(kUseCaseKey);
    // Taken as read: a major other than 1 decodes here without complaint.
    key.contractMajor = reader.int64(kContractMajorKey);
    key.requestID = reader.string(kRequestIDKey);
    return key;
}

// Renaming a key here changes the fingerprint of requests already made and stops their JSON from
// decoding.
JSONValue SceneMutationTransactionKey::toJSON() const {
    return JSONObject{
        {std::string(kProjectIDKey), JSONValue(projectID)},
        {std::string(kUseCaseKey), JSONValue(useCase)},
        {std::string(kContractMajorKey), jsonInteger(contractMajor)},
        {std::string(kRequestIDKey), JSONValue(requestID)},
    };
}

}  // namespace mirel::scene
