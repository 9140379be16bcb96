#include "Mirel/Scene/Operations/SceneMutationTransactionKey.h"

#include <functional>
#include <string_view>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kProjectIDKey = "projectID";
constexpr std::string_view kUseCaseKey = "useCase";
constexpr std::string_view kContractMajorKey = "contractMajor";
constexpr std::string_view kRequestIDKey = "requestID";

void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::size_t SceneMutationTransactionKey::hash() const {
    std::size_t seed = 0;
    combine(seed, std::hash<std::string>{}(projectID));
    combine(seed, std::hash<std::string>{}(useCase));
    combine(seed, std::hash<std::int64_t>{}(contractMajor));
    combine(seed, std::hash<std::string>{}(requestID));
    return seed;
}

SceneMutationTransactionKey SceneMutationTransactionKey::fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneMutationTransactionKey key;
    key.projectID = reader.string(kProjectIDKey);
    key.useCase = reader.string(kUseCaseKey);
    key.contractMajor = reader.int64(kContractMajorKey);
    key.requestID = reader.string(kRequestIDKey);
    return key;
}

JSONValue SceneMutationTransactionKey::toJSON() const {
    return JSONObject{
        {std::string(kProjectIDKey), JSONValue(projectID)},
        {std::string(kUseCaseKey), JSONValue(useCase)},
        {std::string(kContractMajorKey), jsonInteger(contractMajor)},
        {std::string(kRequestIDKey), JSONValue(requestID)},
    };
}

}  // namespace mirel::scene
