/*
 * Pins the JSON form of the transaction key, result and intent request, and the fingerprint
 * computed from a request. The sample builders return fresh, matching values, so a test can alter
 * one field of a copy and attribute the outcome to that field. Decoding tests remove or replace a
 * member of valid JSON and inspect the kind and coding path of the failure. The last two tests tie
 * the fingerprint to the encoded text and to its size limit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionKey.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/SHA256.h"
#include "Scene/SceneTestJSON.h"

namespace mirel::scene {
namespace {

using jsontest::parse;
// Returns the keys in the object's own iteration order, so comparing with a list checks order as
// well as content. The value must be an object, since the pointer is dereferenced without a check.
std::vector<std::string> keysOf(const JSONValue& value) {
    std::vector<std::string> keys;
    for (const auto& member : *value.object()) {
        keys.push_back(member.first);
    }
    return keys;
}

// Runs the action and hands back the failure it throws, so that callers can examine its fields.
// Exceptions of another type pass through and fail the calling test.
JSONDecodingFailure decodingFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const JSONDecodingFailure& failure) {
        return failure;
    }
    // ADD_FAILURE records the error and carries on; FAIL would not compile here because it returns
    // without a value. The placeholder below only satisfies the return type.
    ADD_FAILURE() << "decoding succeeded";
    return JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, {}, "");
}

SceneMutationTransactionKey sampleKey() {
    return {"project_alpha", "mirel.scene.background.update", 1, "request-1"};
}

// Project, use case, contract major and request ID repeat those of sampleKey(), which is what lets
// matches() succeed. Changing one builder means changing the other.
SceneMutationTransactionResult sampleResult() {
    SceneMutationTransactionResult result;
    result.projectID = "project_alpha";
    result.useCase = "mirel.scene.background.update";
    result.contractMajor = 1;
    result.previousRevision = 4;
    result.revision = 5;
    result.requestID = "request-1";
    result.changed = true;
    result.operationCount = 2;
    result.updatedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
    return result;
}

SceneMutationIntentTransactionRequest sampleRequest() {
    SceneMutationIntentTransactionRequest request;
    request.key = sampleKey();
    request.expectedRevision = 4;
    request.author = SceneOperationAuthor::human;
    // The trailing zero in 0.50 matters: the encoding test expects the number to come back with
    // the same digits, not as 0.5.
    request.intent = parse(R"({"url":"file:///tmp/a/b.png","volume":0.50})");
    return request;
}

TEST(SceneMutationTransactionKeyTest, EncodesExactlyItsFourKeys) {
    const SceneMutationTransactionKey key = sampleKey();
    EXPECT_EQ(keysOf(key.toJSON()),
              (std::vector<std::string>{"contractMajor", "projectID", "requestID", "useCase"}));
    EXPECT_EQ(SceneMutationTransactionKey::fromJSON(key.toJSON()), key);

    // The JSON lacks contractMajor alone, so the reported path can only name that key.
    const auto failure = decodingFailure([] {
        SceneMutationTransactionKey::fromJSON(
            parse(R"({"projectID":"project_a","useCase":"mirel.scene.x","requestID":"r"})"));
    });
    EXPECT_EQ(failure.kind, JSONDecodingFailure::Kind::keyNotFound);
    EXPECT_EQ(failure.codingPath, JSONCodingPath{"contractMajor"});

    SceneMutationTransactionKey other = key;
    other.contractMajor = 2;
    EXPECT_NE(other, key);
}

TEST(SceneMutationTransactionResultTest, EncodesNineKeysWithAnISO8601Date) {
    const SceneMutationTransactionResult result = sampleResult();
    const JSONValue encoded = result.toJSON();
    EXPECT_EQ(keysOf(encoded), (std::vector<std::string>{
                                   "changed", "contractMajor", "operationCount", "previousRevision",
                                   "projectID", "requestID", "revision", "updatedAt", "useCase"}));
    EXPECT_EQ(*encoded.object()->at("updatedAt").string(), "2024-05-01T10:00:00Z");
    EXPECT_EQ(SceneMutationTransactionResult::fromJSON(encoded), result);
    EXPECT_TRUE(result.matches(sampleKey()));
    SceneMutationTransactionKey otherKey = sampleKey();
    // One differing field, here the request ID, is enough for the result not to match.
    otherKey.requestID = "request-2";
    EXPECT_FALSE(result.matches(otherKey));

    // Works on a copy, so the encoded value stays whole for the date case further down.
    JSONObject withoutCount = *encoded.object();
    withoutCount.erase("operationCount");
    const auto missing =
        decodingFailure([&] { SceneMutationTransactionResult::fromJSON(withoutCount); });
    EXPECT_EQ(missing.kind, JSONDecodingFailure::Kind::keyNotFound);
    EXPECT_EQ(missing.codingPath, JSONCodingPath{"operationCount"});

    JSONObject fractionalDate = *encoded.object();
    // The date is otherwise well formed; the half second alone makes it unacceptable.
    fractionalDate.set("updatedAt", JSONValue("2024-05-01T10:00:00.5Z"));
    EXPECT_THROW(SceneMutationTransactionResult::fromJSON(fractionalDate), JSONDecodingFailure);
}

TEST(SceneMutationIntentTransactionRequestTest, JSONFormNestsTheKeyAndKeepsTheIntent) {
    const SceneMutationIntentTransactionRequest request = sampleRequest();
    // Keys are sorted at each level, slashes stay unescaped and 0.50 keeps its digits. The
    // fingerprint hashes this text, so a change in any of these would alter the fingerprints too.
    EXPECT_EQ(LosslessJSONValueCodec::encode(request.toJSON()),
              R"({"author":"human","expectedRevision":4,"intent":{"url":"file:///tmp/a/b.png",)"
              R"("volume":0.50},"key":{"contractMajor":1,"projectID":"project_alpha",)"
              R"("requestID":"request-1","useCase":"mirel.scene.background.update"}})");
    EXPECT_EQ(SceneMutationIntentTransactionRequest::fromJSON(request.toJSON()), request);

    // The object is copied out before the temporary JSON value dies at the end of the statement;
    // binding a reference here would leave it dangling.
    JSONObject nullIntent = *request.toJSON().object();
    nullIntent.set("intent", JSONValue());
    EXPECT_EQ(
        decodingFailure([&] { SceneMutationIntentTransactionRequest::fromJSON(nullIntent); }).kind,
        JSONDecodingFailure::Kind::valueNotFound);

    JSONObject badAuthor = *request.toJSON().object();
    // Author names are case-sensitive: the accepted form is the lowercase "human" seen in the
    // encoded text above.
    badAuthor.set("author", JSONValue("Human"));
    EXPECT_EQ(decodingFailure([&] {
                  SceneMutationIntentTransactionRequest::fromJSON(badAuthor);
              }).codingPath,
              JSONCodingPath{"author"});
}

TEST(SceneMutationIntentTransactionRequestTest, FingerprintIsTheDigestOfTheSortedJSON) {
    const SceneMutationIntentTransactionRequest request = sampleRequest();
    EXPECT_EQ(request.fingerprint(),
              support::sha256Hex(LosslessJSONValueCodec::encode(request.toJSON())));
    // A separately built but equal request must give the same digest, so nothing specific to one
    // instance may enter it.
    EXPECT_EQ(sampleRequest().fingerprint(), request.fingerprint());

    SceneMutationIntentTransactionRequest byAgent = request;
    byAgent.author = SceneOperationAuthor::mcpClient;
    EXPECT_NE(byAgent, request);
    EXPECT_NE(byAgent.fingerprint(), request.fingerprint());

    // The expected revision is part of the digest, so the same intent sent against revision 5
    // instead of 4 counts as a different request.
    SceneMutationIntentTransactionRequest otherRevision = request;
    otherRevision.expectedRevision = 5;
    EXPECT_NE(otherRevision.fingerprint(), request.fingerprint());
}

TEST(SceneMutationIntentTransactionRequestTest, FingerprintRefusesAnOversizedRequest) {
    SceneMutationIntentTransactionRequest request = sampleRequest();
    // The string alone fills the whole limit; its quotes and the other members then push the
    // encoded request over it, whatever the limit's value.
    request.intent =
        JSONValue(std::string(SceneMutationIntentTransactionRequest::kMaximumEncodedBytes, 'x'));
    try {
        (void)request.fingerprint();
        FAIL() << "an oversized request was fingerprinted";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(toString(failure.code), "operation_limit_exceeded");
        EXPECT_EQ(failure.message, "The scene transaction request is too large.");
        EXPECT_EQ(failure.suggestedAction, "Use a smaller bounded request.");
    }
}

}  // namespace
}  // namespace mirel::scene
