/*
 * Encodes, decodes, hashes and fingerprints a transaction request. The fingerprint is taken over
 * the text that toJSON gives, so the members written there, the nested key included, are what
 * tells two requests apart. landsOnNewerRevision is neither written, read nor hashed here,
 * although the defaulted equality compares it.
 */
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"

#include <functional>
#include <string_view>

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kKeyKey = "key";
constexpr std::string_view kIntentKey = "intent";

}  // namespace

// Two requests that differ only in landsOnNewerRevision are unequal but share a hash, which a hash
// container allows.
std::size_t SceneMutationIntentTransactionRequest::hash() const {
    std::size_t seed = key.hash();
    combineHash(seed, std::hash<std::int64_t>{}(expectedRevision));
    combineHash(seed, std::hash<std::string_view>{}(toString(author)));
    combineHash(seed, intent.hash());
    return seed;
}

SceneMutationIntentTransactionRequest SceneMutationIntentTransactionRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // A decoded request keeps landsOnNewerRevision at false, whatever its sender had set.
    SceneMutationIntentTransactionRequest request;
    request.key =
        SceneMutationTransactionKey::fromJSON(reader.value(kKeyKey), reader.pathFor(kKeyKey));
    request.expectedRevision = reader.int64(kExpectedRevisionKey);
    request.author =
        sceneOperationAuthorFromJSON(reader.value(kAuthorKey), reader.pathFor(kAuthorKey));
    request.intent = reader.value(kIntentKey);
    // A present but null intent needs its own check, since this member is taken as it is and goes
    // through no record decoder.
    if (request.intent.isNull()) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::valueNotFound,
                                  reader.pathFor(kIntentKey), "The intent is null.");
    }
    return request;
}

JSONValue SceneMutationIntentTransactionRequest::toJSON() const {
    return JSONObject{
        {std::string(kKeyKey), key.toJSON()},
        {std::string(kExpectedRevisionKey), jsonInteger(expectedRevision)},
        {std::string(kAuthorKey), sceneOperationAuthorToJSON(author)},
        {std::string(kIntentKey), intent},
    };
}

std::string SceneMutationIntentTransactionRequest::fingerprint() const {
    const std::string encoded = LosslessJSONValueCodec::encode(toJSON());
    // The limit is inclusive: 524288 bytes pass, 524289 fail. Only text has been built at this
    // point, hence projectUnchanged is true.
    if (encoded.empty() || encoded.size() > kMaximumEncodedBytes) {
        throw ProjectOperationFailure(ProjectOperationFailure::Code::operationLimitExceeded,
                                      "The scene transaction request is too large.",
                                      /*retryable=*/false, /*projectUnchanged=*/true, std::nullopt,
                                      "Use a smaller bounded request.");
    }
    return support::sha256Hex(encoded);
}

}  // namespace mirel::scene
