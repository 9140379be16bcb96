/*
 * Checks how a scene operation travels to JSON text and back: the exact bytes written, the values
 * accepted when reading, and the kind and key path of each decoding failure. Most tests start from
 * one fixed sample operation and vary a single part of it. Text goes through the lossless codec
 * first and is turned into an operation afterwards, so a failure may come from either step.
 * Equality, hashing and the whole-second timestamp rule are tested on operations built in memory.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Operations/SceneOperation.h"
#include "Mirel/Support/ISO8601.h"
#include "SceneOperationTestSamples.h"

namespace mirel::scene {
namespace {

using FailureKind = JSONDecodingFailure::Kind;
using std::chrono::system_clock;

// The parse result is dereferenced unchecked, so text must be a timestamp the parser accepts.
system_clock::time_point at(std::string_view text) {
    return *support::parseISO8601(text);
}

// The literals here are part of other expectations: the exact encoding test spells them out, and
// the equality test picks revision 8 and another id because they differ from these.
SceneOperation sampleOperation(SceneOperationPayload payload) {
    return SceneOperation{"request_abc.2", 7, SceneOperationAuthor::mcpClient,
                          at("2024-05-01T10:00:00Z"), std::move(payload)};
}

SceneOperation decodeOperation(std::string_view text) {
    return SceneOperation::fromJSON(LosslessJSONValueCodec::decode(text));
}

TEST(SceneOperationTest, EncodesItsFiveKeysExactly) {
    // This payload has no fields, so its case object is written as empty braces. The expected text
    // also fixes the key order, author through timestamp alphabetically, and the absence of
    // whitespace.
    const SceneOperation operation =
        sampleOperation(SceneOperationPayload::RemoveBackgroundAudio{});
    EXPECT_EQ(LosslessJSONValueCodec::encode(operation.toJSON()),
              R"({"author":"mcp_client","expectedRevision":7,"id":"request_abc.2",)"
              R"("payload":{"removeBackgroundAudio":{}},"timestamp":"2024-05-01T10:00:00Z"})");
}

TEST(SceneOperationTest, RoundTripsWithEveryPayloadKindAndAuthor) {
    const std::vector<SceneOperationAuthor> authors{
        SceneOperationAuthor::human, SceneOperationAuthor::automation,
        SceneOperationAuthor::mcpClient, SceneOperationAuthor::migration};
    std::size_t index = 0;
    for (const testing::PayloadSample& sample : testing::allPayloadSamples()) {
        SCOPED_TRACE(std::string(sample.payload.caseName()));
        SceneOperation operation = sampleOperation(sample.payload);
        // The index wraps around the four authors: samples 0 to 3 get one each, and sample 4
        // starts again with human.
        operation.author = authors[index++ % authors.size()];
        const std::string text = LosslessJSONValueCodec::encode(operation.toJSON());
        EXPECT_EQ(decodeOperation(text), operation);
    }
}

TEST(SceneOperationTest, DecodesBoundaryValuesAsTheyAre) {
    // The revision is the largest signed 64-bit integer. A double cannot hold it and would round
    // it to 9223372036854775808, so both the read and the write below fail if the number passes
    // through floating point.
    const SceneOperation maximum = decodeOperation(
        R"({"id":"","expectedRevision":9223372036854775807,"author":"migration",)"
        R"("timestamp":"2200-12-31T23:59:59Z","payload":{"setTimelineDuration":{"_0":1}},"extra":true})");
    EXPECT_EQ(maximum.id, "");
    EXPECT_EQ(maximum.expectedRevision, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(maximum.author, SceneOperationAuthor::migration);
    EXPECT_EQ(maximum.timestamp, at("2200-12-31T23:59:59Z"));
    EXPECT_EQ(maximum.payload,
              SceneOperationPayload(SceneOperationPayload::SetTimelineDuration{1}));
    // The extra key is not kept.
    EXPECT_FALSE(maximum.toJSON().object()->contains("extra"));
    EXPECT_EQ(LosslessJSONValueCodec::encode(maximum.toJSON().object()->at("expectedRevision")),
              "9223372036854775807");

    // Noon at two hours ahead of UTC is 10:00 UTC, so an offset must be applied and not dropped.
    // Negative revisions are decoded without a range check.
    const SceneOperation negative = decodeOperation(
        R"({"id":"x","expectedRevision":-3,"author":"human",)"
        R"("timestamp":"2024-05-01T12:00:00+02:00","payload":{"removeBackgroundAudio":{}}})");
    EXPECT_EQ(negative.expectedRevision, -3);
    EXPECT_EQ(negative.timestamp, at("2024-05-01T10:00:00Z"));
}

TEST(SceneOperationTest, DecodingFailuresNameTheOffendingKey) {
    // This holds the four keys other than the payload, without braces, so the last cases can close
    // the object at once or append a payload of their own.
    const std::string valid =
        R"("id":"a","expectedRevision":1,"author":"human","timestamp":"2024-05-01T10:00:00Z")";
    const std::string payload = R"("payload":{"removeBackgroundAudio":{}})";
    struct Case {
        std::string text;
        FailureKind kind;
        // The path runs from the outermost key to the offending one and is empty when the root
        // itself has the wrong type.
        JSONCodingPath path;
    };
    // The kinds separate near neighbours. For expectedRevision, the string "1" is a type mismatch,
    // while 1.5 and 9223372036854775808, one past the 64-bit maximum, are numbers that do not fit
    // and count as corrupted data. A null is a missing value, not a wrong type.
    const std::vector<Case> cases{
        {R"({"id":"a","expectedRevision":1,"author":"human",)" + payload + "}",
         FailureKind::keyNotFound,
         {"timestamp"}},
        {R"({"id":"a","expectedRevision":1,"author":null,"timestamp":"2024-05-01T10:00:00Z",)" +
             payload + "}",
         FailureKind::valueNotFound,
         {"author"}},
        {R"({"id":"a","expectedRevision":1,"author":"Human","timestamp":"2024-05-01T10:00:00Z",)" +
             payload + "}",
         FailureKind::dataCorrupted,
         {"author"}},
        {R"({"id":"a","expectedRevision":1.5,"author":"human","timestamp":"2024-05-01T10:00:00Z",)" +
             payload + "}",
         FailureKind::dataCorrupted,
         {"expectedRevision"}},
        {R"({"id":"a","expectedRevision":"1","author":"human","timestamp":"2024-05-01T10:00:00Z",)" +
             payload + "}",
         FailureKind::typeMismatch,
         {"expectedRevision"}},
        {R"({"id":"a","expectedRevision":9223372036854775808,"author":"human","timestamp":"2024-05-01T10:00:00Z",)" +
             payload + "}",
         FailureKind::dataCorrupted,
         {"expectedRevision"}},
        {R"({"id":7,"expectedRevision":1,"author":"human","timestamp":"2024-05-01T10:00:00Z",)" +
             payload + "}",
         FailureKind::typeMismatch,
         {"id"}},
        {R"({"id":"a","expectedRevision":1,"author":"human","timestamp":"2024-05-01T10:00:00.5Z",)" +
             payload + "}",
         FailureKind::dataCorrupted,
         {"timestamp"}},
        {"{" + valid + "}", FailureKind::keyNotFound, {"payload"}},
        {"{" + valid + R"(,"payload":{}})", FailureKind::typeMismatch, {"payload"}},
        {"{" + valid + R"(,"payload":{"removeDevice":{}}})",
         FailureKind::keyNotFound,
         {"payload", "removeDevice", "instanceID"}},
        {"[]", FailureKind::typeMismatch, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            decodeOperation(c.text);
            // This records a failure without throwing, so the loop goes on to the next case.
            ADD_FAILURE() << "decoded";
        } catch (const JSONDecodingFailure& failure) {
            EXPECT_EQ(failure.kind, c.kind);
            EXPECT_EQ(failure.codingPath, c.path);
        }
    }
}

TEST(SceneOperationTest, EqualityCoversEveryField) {
    const SceneOperation base = sampleOperation(SceneOperationPayload::RemoveDevice{"d1"});
    EXPECT_EQ(base, sampleOperation(SceneOperationPayload::RemoveDevice{"d1"}));
    // Equal operations must hash alike. The variants below are not checked for different hashes,
    // since unequal values may collide.
    EXPECT_EQ(base.hash(), sampleOperation(SceneOperationPayload::RemoveDevice{"d1"}).hash());

    // Each copy differs from base in one field, so a field left out of the comparison makes its
    // variant compare equal. A new field needs another variant here.
    std::vector<SceneOperation> variants(5, base);
    variants[0].id = "request_abc.3";
    variants[1].expectedRevision = 8;
    variants[2].author = SceneOperationAuthor::human;
    variants[3].timestamp += std::chrono::seconds(1);
    variants[4].payload = SceneOperationPayload::RemoveDevice{"d2"};
    for (const SceneOperation& variant : variants) {
        EXPECT_NE(variant, base);
    }
}

TEST(SceneOperationTest, WritesTimestampsInWholeSeconds) {
    SceneOperation operation = sampleOperation(SceneOperationPayload::RemoveBackgroundAudio{});
    // 10:00:00.750 is written as 10:00:00, cut down and not rounded up to the next second.
    operation.timestamp += std::chrono::milliseconds(750);
    EXPECT_EQ(operation.toJSON().object()->at("timestamp"), JSONValue("2024-05-01T10:00:00Z"));
}

}  // namespace
}  // namespace mirel::scene
