/*
 * Checks typed reading of JSON object members and the handling of members a reader does not know.
 * Values are decoded with the lossless codec, so numbers keep their spelling until a typed read
 * asks for them, and each kind of failed read must give its own failure kind and path.
 */
#include <gtest/gtest.h>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene {
namespace {

// The return at the end exists because the function must yield a value. A read that succeeds has
// by then failed the test, even where dataCorrupted is the expected kind.
JSONDecodingFailure::Kind failureKind(const std::function<void()>& read) {
    try {
        read();
    } catch (const JSONDecodingFailure& failure) {
        return failure.kind;
    }
    ADD_FAILURE() << "the read succeeded";
    return JSONDecodingFailure::Kind::dataCorrupted;
}

TEST(JSONRecordReader, ReadsTypedMembersWithTheCoderFailures) {
    // The token 1e400 is too large for a double but decodes without error; it fails later, when
    // number() asks for its value.
    const JSONValue value = LosslessJSONValueCodec::decode(
        R"({"s":"x","n":1.5,"i":3.0,"b":true,"o":{"k":1},"a":[1],"z":null,"big":1e400,"extra":{"q":0.10}})");
    const JSONRecordReader reader(value, {"root"});
    EXPECT_EQ(reader.string("s"), "x");
    EXPECT_EQ(reader.number("n"), 1.5);
    // 3.0 is read as an integer because it has no fraction, while 1.5 below is refused as corrupt
    // data and not as a type mismatch.
    EXPECT_EQ(reader.int64("i"), 3);
    EXPECT_TRUE(reader.boolean("b"));
    EXPECT_EQ(reader.object("o").int64("k"), 1);
    EXPECT_EQ(reader.array("a").size(), 1U);
    // Optional reads treat null and missing alike. The required reads below keep them apart as
    // valueNotFound and keyNotFound.
    EXPECT_FALSE(reader.optionalString("z"));
    EXPECT_FALSE(reader.optionalString("missing"));

    using Kind = JSONDecodingFailure::Kind;
    EXPECT_EQ(failureKind([&] { reader.string("missing"); }), Kind::keyNotFound);
    EXPECT_EQ(failureKind([&] { reader.string("z"); }), Kind::valueNotFound);
    EXPECT_EQ(failureKind([&] { reader.string("n"); }), Kind::typeMismatch);
    EXPECT_EQ(failureKind([&] { reader.int64("n"); }), Kind::dataCorrupted);
    EXPECT_EQ(failureKind([&] { reader.number("big"); }), Kind::dataCorrupted);
    // Optional covers absence, not a wrong type.
    EXPECT_EQ(failureKind([&] { reader.optionalBoolean("s"); }), Kind::typeMismatch);
    EXPECT_EQ(failureKind([&] { JSONRecordReader(JSONValue(1)); }), Kind::typeMismatch);

    try {
        // The nested reader extends the path of its parent, so the failure names the full way from
        // the root.
        reader.object("o").string("k");
        FAIL();
    } catch (const JSONDecodingFailure& failure) {
        EXPECT_EQ(failure.codingPath, (JSONCodingPath{"root", "o", "k"}));
    }
}

TEST(JSONRecordReader, ExtensionFieldsKeepUnknownMembersExactly) {
    const JSONValue value =
        LosslessJSONValueCodec::decode(R"({"known":1,"extra":{"q":0.10},"more":1e2})");
    const JSONRecordReader reader(value);
    // 0.10 and 1e2 would come out differently if rewritten from their values, so the exact text
    // below shows that unknown members keep their tokens and order.
    const JSONObject extensions = reader.extensionFields({"known"});
    EXPECT_EQ(LosslessJSONValueCodec::encode(JSONValue(extensions)),
              R"({"extra":{"q":0.10},"more":1e2})");

    JSONObject written = jsonObjectWithExtensionFields(extensions, {"extra"});
    EXPECT_FALSE(written.contains("extra"));  // a known key never comes from extension fields
    EXPECT_TRUE(written.contains("more"));
}

}  // namespace
}  // namespace mirel::scene
