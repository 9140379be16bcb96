/*
 * Checks which catalog, authorization and download-grant answers the wire payload types accept,
 * and how they fail otherwise. Most tests start from a sample answer that is accepted, change one
 * part of it, and pass it through fromJSON and then the conversion into a domain record. A shared
 * helper turns the exception, or its absence, into an Outcome, so a table row can state the
 * expected result as one value. The first two tests call the integer, digest and path rules
 * directly, and the later ones meet similar rules again inside whole answers.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Downloads/ResourceServiceSamples.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"
#include "Mirel/Downloads/MirelResourceWirePayloads.h"

// The file's own namespace keeps its using-directive from reaching other sources.
namespace mirel::downloads::wirepayloadstest {
namespace {

using account::AccountFailure;
using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;
using namespace testing;

// The two refusal stages are kept apart: undecodable means a value could not be read at all,
// unrecognised means it was read but broke a rule. badTime is a refusal told apart by its message.
enum class Outcome { accepted, unrecognised, undecodable, badTime };

// Runs the conversion and sorts what it throws. An exception of another type is not caught here,
// so it leaves the helper and fails the test instead of passing as a refusal.
Outcome outcomeOf(const std::function<void()>& conversion) {
    try {
        conversion();
        return Outcome::accepted;
    } catch (const account::MirelWireDecodingFailure&) {
        return Outcome::undecodable;
    } catch (const AccountFailure& failure) {
        // This check does not stop the function: a wrong code is reported as a failure and an
        // outcome is still returned for the caller's own comparison.
        EXPECT_EQ(failure.code, AccountFailure::Code::invalidResponse);
        // The code is the same for both kinds of refusal, so the message text is what separates
        // them. Changing that text in the product turns badTime cases into unrecognised.
        return failure.message == "服务时间格式无效。" ? Outcome::badTime : Outcome::unrecognised;
    }
}

Outcome catalogOutcome(const JSONObject& catalog) {
    // Parsing and snapshot() both run inside the lambda, because either stage may refuse the
    // answer.
    return outcomeOf([&] { MirelResourceCatalogPayload::fromJSON(JSONValue(catalog)).snapshot(); });
}

// Wraps the item in a catalog of one, so item rules are tested along the path a real catalog
// takes.
Outcome itemOutcome(const JSONObject& item) {
    return catalogOutcome(catalogWire({JSONValue(item)}));
}

// Builds count items with distinct identifiers, device-0 onwards. They must differ because a
// catalog that repeats an identifier is refused, which would hide the effect of the count.
JSONArray devices(int count) {
    JSONArray items;
    for (int index = 0; index < count; ++index) {
        items.push_back(JSONValue(catalogItemWire("device-" + std::to_string(index))));
    }
    return items;
}

// Returns a copy, so a case that edits it has to put the result back into the item under
// catalogMetadata. The item must already hold an object there.
JSONObject metadataOf(const JSONObject& item) {
    return *item.at("catalogMetadata").object();
}

// The identifiers run d0, d1 and so on, and match none of the sample items. That is what makes
// descriptors(1) serve as the descriptor of another id for the item phone.
JSONArray descriptors(int count) {
    JSONArray list;
    for (int index = 0; index < count; ++index) {
        list.push_back(JSONValue(JSONObject{{"id", JSONValue("d" + std::to_string(index))},
                                            {"model", JSONValue("M")},
                                            {"manufacturer", JSONValue("Maker")},
                                            {"family", JSONValue("phone")},
                                            {"colors", JSONValue(JSONArray{})}}));
    }
    return list;
}

// Text counts as an integer only in the one form a number would be printed in, so a leading zero,
// a plus sign, a negative zero, a space or a fraction is refused. A boolean is not taken as 0 or
// 1.
TEST(MirelResourceWirePayloadsTest, IntegersArriveAsNumbersOrCanonicalText) {
    struct Case {
        JSONValue value;
        // No value means that decode must throw.
        std::optional<std::int64_t> expected;
    };
    // The two long numbers sit on either side of the signed 64-bit limit: 9223372036854775807 is
    // the largest value that fits, and one more must be refused rather than wrap around.
    const Case cases[] = {
        {JSONValue(42), 42},
        {JSONValue("42"), 42},
        {JSONValue("-7"), -7},
        {JSONValue("9223372036854775807"), INT64_MAX},
        {JSONValue("9223372036854775808"), std::nullopt},
        {JSONValue("042"), std::nullopt},
        {JSONValue("+42"), std::nullopt},
        {JSONValue("-0"), std::nullopt},
        {JSONValue(" 42"), std::nullopt},
        {JSONValue("4.0"), std::nullopt},
        {JSONValue(""), std::nullopt},
        {JSONValue(true), std::nullopt},
    };
    for (const Case& test : cases) {
        if (test.expected) {
            EXPECT_EQ(MirelResourceInteger::decode(test.value).value, *test.expected);
        } else {
            EXPECT_THROW(MirelResourceInteger::decode(test.value),
                         account::MirelWireDecodingFailure);
        }
    }
}

TEST(MirelResourceWirePayloadsTest, DigestsAndPaths) {
    // A SHA-256 digest has 32 bytes and so 64 hex digits. The lengths 63 and 65 below test both
    // sides of that.
    const std::string hex(64, 'a');
    EXPECT_TRUE(resourceDigestIsWellFormed(hex));
    EXPECT_TRUE(resourceDigestIsWellFormed("sha256:" + hex));
    // Upper case is refused in the digits and, on the next line, in the prefix, so equal digests
    // have equal digits in text.
    EXPECT_FALSE(resourceDigestIsWellFormed(std::string(64, 'A')));
    EXPECT_FALSE(resourceDigestIsWellFormed("SHA256:" + hex));
    EXPECT_FALSE(resourceDigestIsWellFormed(std::string(63, 'a')));
    EXPECT_FALSE(resourceDigestIsWellFormed(std::string(65, 'a')));

    EXPECT_TRUE(resourceRelativePathIsSafe("previews/phone.png"));
    // A leading, trailing or doubled slash leaves an empty segment. Dot segments and backslashes
    // are refused as well, since they could change which file the path reaches.
    for (const char* path : {"/previews/a", "previews/", "a//b", "./a", "a/../b", "a\\b", ""}) {
        EXPECT_FALSE(resourceRelativePathIsSafe(path)) << path;
    }
    EXPECT_TRUE(resourceServicePathIsSafe("/app/mirel/resources/sample-device/preview"));
    // These break the fixed shape of prefix, one resource segment and a closing preview. The last
    // one keeps the shape but is 21 + 272 + 8 = 301 characters long.
    for (const std::string& path : {std::string("/app/mirel/resources/../x/preview"),
                                    std::string("/app/mirel/resources/sample-device/preview.png"),
                                    std::string("/api/other/preview"),
                                    "/app/mirel/resources/" + std::string(272, 'a') + "/preview"}) {
        EXPECT_FALSE(resourceServicePathIsSafe(path)) << path;
    }
}

// Pins the limits of the catalog as a whole: 2000 items pass and 2001 do not, and an empty list is
// a valid catalog.
TEST(MirelResourceWirePayloadsTest, CatalogBounds) {
    EXPECT_EQ(catalogOutcome(catalogWire(devices(2000))), Outcome::accepted);
    EXPECT_EQ(catalogOutcome(catalogWire(devices(2001))), Outcome::unrecognised);
    EXPECT_EQ(catalogOutcome(catalogWire({}, -1)), Outcome::unrecognised);
    EXPECT_EQ(catalogOutcome(catalogWire({}, 0)), Outcome::accepted);
    // Each item is valid alone, so the refusal comes from the repeated identifier.
    EXPECT_EQ(catalogOutcome(
                  catalogWire({JSONValue(catalogItemWire("a")), JSONValue(catalogItemWire("a"))})),
              Outcome::unrecognised);
    EXPECT_EQ(catalogOutcome(with(catalogWire({}), "serverTime", JSONValue("yesterday"))),
              Outcome::badTime);
}

// Covers the rules that tie an item's kind to its role, metadata and identifiers, then those for
// its plain fields. The three unchanged samples come first in the table, which shows that a later
// refusal is due to the edit and not to the sample.
TEST(MirelResourceWirePayloadsTest, CatalogItemRules) {
    const JSONObject device = catalogItemWire("phone");
    const JSONObject composition = catalogItemWire("desk", "composition");
    const JSONObject templ = catalogItemWire("launch", "template");
    // The template record lies two levels down, so an edit is rebuilt from the inside out: record
    // into metadata, then metadata into the item.
    JSONObject templateMetadata = metadataOf(templ);
    JSONObject templateRecord = *templateMetadata.at("template").object();

    struct Case {
        const char* name;
        JSONObject item;
        Outcome outcome;
    };
    // Both byte count cases send text, but they end differently. The text 12 is a canonical
    // integer and passes, while 012 already fails in decoding and is therefore undecodable, not
    // unrecognised. For compositions the descriptor limit lies between 100 and 101, and there the
    // descriptor identifiers need not match the item.
    const Case cases[] = {
        {"device", device, Outcome::accepted},
        {"composition", composition, Outcome::accepted},
        {"template", templ, Outcome::accepted},
        {"scene with composition role", with(device, "resourceRole", JSONValue("COMPOSITION")),
         Outcome::unrecognised},
        {"template without role", without(templ, "resourceRole"), Outcome::unrecognised},
        {"descriptor of another id",
         with(device, "catalogMetadata",
              JSONValue(with(metadataOf(device), "deviceDescriptors", JSONValue(descriptors(1))))),
         Outcome::unrecognised},
        {"two descriptors on a device",
         with(device, "catalogMetadata",
              JSONValue(with(metadataOf(device), "deviceDescriptors", JSONValue(descriptors(2))))),
         Outcome::unrecognised},
        {"composition of 100",
         with(composition, "catalogMetadata",
              JSONValue(
                  with(metadataOf(composition), "deviceDescriptors", JSONValue(descriptors(100))))),
         Outcome::accepted},
        {"composition of 101",
         with(composition, "catalogMetadata",
              JSONValue(
                  with(metadataOf(composition), "deviceDescriptors", JSONValue(descriptors(101))))),
         Outcome::unrecognised},
        {"template of another id",
         with(templ, "catalogMetadata",
              JSONValue(with(templateMetadata, "template",
                             JSONValue(with(templateRecord, "id", JSONValue("other")))))),
         Outcome::unrecognised},
        {"template with a scene",
         with(templ, "catalogMetadata",
              JSONValue(with(templateMetadata, "sceneResource", JSONValue(JSONObject{})))),
         Outcome::unrecognised},
        {"pack version of 81",
         with(templ, "catalogMetadata",
              JSONValue(with(templateMetadata, "template",
                             JSONValue(with(templateRecord, "packVersion",
                                            JSONValue(std::string(81, 'v'))))))),
         Outcome::unrecognised},
        {"unlisted", with(device, "availability", JSONValue("UNLISTED")), Outcome::unrecognised},
        {"upper-case checksum", with(device, "checksum", JSONValue(std::string(64, 'A'))),
         Outcome::unrecognised},
        {"byte count as text", with(device, "byteCount", JSONValue("12")), Outcome::accepted},
        {"byte count with a zero", with(device, "byteCount", JSONValue("012")),
         Outcome::undecodable},
        {"download byte count 0", with(device, "downloadByteCount", JSONValue(0)),
         Outcome::unrecognised},
        {"unsafe preview path", with(device, "previewPath", JSONValue("a//b")),
         Outcome::unrecognised},
        {"repeated dependency",
         with(device, "dependencies", JSONValue(JSONArray{JSONValue("x"), JSONValue("x")})),
         Outcome::unrecognised},
        {"unsafe dependency", with(device, "dependencies", JSONValue(JSONArray{JSONValue("a/b")})),
         Outcome::unrecognised},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(itemOutcome(test.item), test.outcome) << test.name;
    }
}

// An answer is either a credential or a refusal, and the fields of the two must not mix. A
// credential needs its expiry and an availability that is not DISABLED, and may carry no error
// code; a refusal needs its error code.
TEST(MirelResourceWirePayloadsTest, CredentialAnswerShapes) {
    const JSONObject credential = credentialWire("phone", "ADD_DEVICE");
    // A well-formed refusal counts as accepted here, because decision() can represent it without
    // throwing.
    const JSONObject refusal =
        credentialWire("phone", "ADD_DEVICE", "1.0", "MIREL_RESOURCE_DISABLED");
    struct Case {
        const char* name;
        JSONObject answer;
        Outcome outcome;
    };
    const Case cases[] = {
        {"credential", credential, Outcome::accepted},
        {"credential without expiry", without(credential, "downloadCredentialExpiresAt"),
         Outcome::unrecognised},
        {"credential with error code", with(credential, "errorCode", JSONValue("X")),
         Outcome::unrecognised},
        {"refusal with release", refusal, Outcome::accepted},
        {"refusal without code", without(refusal, "errorCode"), Outcome::unrecognised},
        {"credential without availability", without(credential, "availability"),
         Outcome::unrecognised},
        {"credential disabled", with(credential, "availability", JSONValue("DISABLED")),
         Outcome::unrecognised},
        {"unknown operation", with(credential, "operation", JSONValue("STEAL")),
         Outcome::unrecognised},
        {"bad server time", with(credential, "serverTime", JSONValue("noon")), Outcome::badTime},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(
            outcomeOf([&] {
                MirelResourceAuthorizationPayload::fromJSON(JSONValue(test.answer)).decision();
            }),
            test.outcome)
            << test.name;
    }
}

// Covers the grant as a whole, then its list of objects, then the address of a single object.
TEST(MirelResourceWirePayloadsTest, GrantRules) {
    const auto grant = [](const JSONObject& wire) {
        return outcomeOf([&] { MirelResourceDownloadPayload::fromJSON(JSONValue(wire)).grant(); });
    };
    // Objects b and c carry a different second argument, 9 and 2, and the grant still passes. The
    // same kind of difference on a, the resource being granted, is refused further down.
    const JSONArray three{JSONValue(objectWire("a")), JSONValue(objectWire("b", "9")),
                          JSONValue(objectWire("c", "2"))};
    EXPECT_EQ(grant(grantWire("a", three)), Outcome::accepted);
    EXPECT_EQ(grant(grantWire("a", three, "1.0", 0)), Outcome::unrecognised);
    // One code may appear only once in a grant.
    EXPECT_EQ(grant(grantWire("a", {JSONValue(objectWire("a")), JSONValue(objectWire("a"))})),
              Outcome::unrecognised);
    EXPECT_EQ(grant(grantWire("a", {JSONValue(objectWire("a", "2.0"))})), Outcome::unrecognised);
    // A grant without objects is refused, although a catalog without items is accepted.
    EXPECT_EQ(grant(grantWire("a", {})), Outcome::unrecognised);
    EXPECT_EQ(grant(grantWire("a", {JSONValue(with(objectWire("a"), "byteCount", JSONValue(0)))})),
              Outcome::unrecognised);
    // The address must start with https in lower case and must not contain a user part before the
    // host.
    for (const char* address : {"http://cdn.example.com/a.tar", "HTTPS://cdn.example.com/a.tar",
                                "https://user@cdn.example.com/a.tar"}) {
        EXPECT_EQ(grant(grantWire(
                      "a", {JSONValue(with(objectWire("a"), "downloadURL", JSONValue(address)))})),
                  Outcome::unrecognised)
            << address;
    }
    // A numeric host passes: this stage does not require a host name.
    EXPECT_EQ(grant(grantWire("a", {JSONValue(with(objectWire("a"), "downloadURL",
                                                   JSONValue("https://10.0.0.1/a.tar")))})),
              Outcome::accepted);
}

}  // namespace
}  // namespace mirel::downloads::wirepayloadstest
