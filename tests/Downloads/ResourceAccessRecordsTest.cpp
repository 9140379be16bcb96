/*
 * Checks the rules for text, resource codes and authorization requests, and the JSON form of the
 * access records. The validation tests call the rules directly with small tables. The record tests
 * first obtain a record by decoding a sample service answer, then write it to JSON, read it back
 * and compare by equality.
 */
#include <gtest/gtest.h>

#include "Downloads/ResourceServiceSamples.h"
#include "Mirel/Downloads/MirelResourceAccessService.h"
#include "Mirel/Downloads/MirelResourceWirePayloads.h"
#include "Mirel/Downloads/ResourceAccessValidation.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

// The file's own namespace keeps its using-directive from reaching other sources.
namespace mirel::downloads::accessrecordstest {
namespace {

using scene::ProjectOperationFailure;
using namespace ResourceAccessValidation;

// The maximum limits more than the character count. Plain spaces pass, but control characters and
// invisible formatting characters fail however short the text is.
TEST(ResourceAccessValidationTest, TextBoundCheckCountsCharactersBytesAndControls) {
    struct Case {
        std::string text;
        std::size_t maximum;
        bool passes;
    };
    // Each of these characters takes three bytes in UTF-8, so 400 of them stay under the maximum
    // of 500 characters and the refusal can only come from the byte count.
    std::string chinese400;
    for (int index = 0; index < 400; ++index) {
        chinese400 += "中";
    }
    const Case cases[] = {
        {std::string(120, 'a'), 120, true},
        {std::string(121, 'a'), 120, false},
        {"", 120, false},
        {"   ", 120, true},
        {"a\tb", 120, false},
        {"a\nb", 120, false},
        {"a\u200Db", 120, false},  // zero-width joiner
        {"a\u200Bb", 120, false},  // zero-width space
        {"a\u00ADb", 120, false},  // soft hyphen
        {"\uFEFFab", 120, false},  // byte-order mark
        {chinese400, 500, false},  // 1200 bytes
        {"\U0001F468\u200D\U0001F469", 120, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(isBounded(test.text, test.maximum), test.passes) << test.text;
    }
}

// Letters of other scripts pass, with combining marks too, so the rule is not limited to ASCII.
// Separators, spaces and the percent sign fail. Two dots in a row fail anywhere in the code, while
// single dots are allowed.
TEST(ResourceAccessValidationTest, ResourceCodeRule) {
    struct Case {
        std::string code;
        bool safe;
    };
    const Case cases[] = {
        {"phone-1.a_b", true},
        {std::string(128, 'x'), true},
        {std::string(129, 'x'), false},
        {"a..b", false},
        {"...", false},
        {"a.b.c", true},
        {".", true},
        {"a b", false},
        {"a/b", false},
        {"a\\b", false},
        {"a:b", false},
        {"a@b", false},
        {"café", true},
        {"手机", true},
        {"cafe\u0301", true},
        {"\u0915\u094D\u0937", true},
        {"a%20b", false},
        {"a\u200Bb", false},
        {"", false},
    };
    // The catalog and the download call apply one rule.
    for (const Case& test : cases) {
        EXPECT_EQ(resourceCodeIsSafe(test.code), test.safe) << test.code;
        // Both functions are held to the same expectation, so a change to one that is not made to
        // the other fails here.
        EXPECT_EQ(MirelResourceAccessService::resourceCodeIsValidForDownload(test.code), test.safe)
            << test.code;
    }
}

// Both fields start out invalid, so the failure that arrives shows which check runs first.
// Repairing them one at a time then uncovers the second check and finally a valid request.
TEST(ResourceAccessValidationTest, InvalidCodeFailsBeforeTheRequestIdentifier) {
    scene::ResourceAccessAuthorizationRequest request{"a/b", scene::ResourceAccessKind::device,
                                                      scene::ResourceAccessOperation::addDevice,
                                                      "bad id!"};
    try {
        validate(request);
        // Reached only if validate did not throw. FAIL returns from the test, so the later steps
        // do not run on a false premise.
        FAIL();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::resourceAccessDenied);
        EXPECT_EQ(failure.message, "The resource identifier is invalid.");
        EXPECT_FALSE(failure.retryable);
    }
    // With the code repaired, the bad request identifier is the only fault left and must now be
    // the one reported.
    request.resourceCode = "phone";
    try {
        validate(request);
        FAIL();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::invalidRequestID);
    }
    request.requestID = "request_1234";
    EXPECT_NO_THROW(validate(request));
}

// The template sample is used because it carries a role, which the last part replaces with an
// unknown one.
TEST(ResourceAccessRecordsTest, CatalogItemJSONRoundTripsAndRefusesUnknownRoles) {
    const ResourceAccessCatalogItem item =
        MirelResourceCatalogItemPayload::fromJSON(
            scene::JSONValue(testing::catalogItemWire("t", "template")))
            .item();
    EXPECT_EQ(ResourceAccessCatalogItem::fromJSON(item.toJSON()), item);
    // The sample has no localized name, so the first round trip covers the absent field and the
    // named copy below covers the present one.
    EXPECT_FALSE(item.localizedName);

    ResourceAccessCatalogItem named = item;
    named.localizedName = "模板";
    EXPECT_NE(named, item);
    // Unequal items may in general share a hash. This line pins that the localized name takes part
    // in it.
    EXPECT_NE(named.hash(), item.hash());
    EXPECT_EQ(ResourceAccessCatalogItem::fromJSON(named.toJSON()), named);

    // Works on a copy of the JSON, with the role as the only change. An unknown role must throw
    // instead of falling back to a default.
    scene::JSONObject json = *item.toJSON().object();
    json.set("role", scene::JSONValue("SUPERVISOR"));
    EXPECT_THROW(ResourceAccessCatalogItem::fromJSON(scene::JSONValue(json)),
                 scene::JSONDecodingFailure);
}

// The grant is converted by free functions and the decision by its own members, so each pair is
// checked separately.
TEST(ResourceAccessRecordsTest, GrantAndDecisionJSONRoundTrip) {
    const ResourceDownloadGrant grant =
        MirelResourceDownloadPayload::fromJSON(
            scene::JSONValue(testing::grantWire("p", {scene::JSONValue(testing::objectWire("p"))})))
            .grant();
    EXPECT_EQ(resourceDownloadGrantFromJSON(toJSON(grant)), grant);
    const ResourceAccessServiceAuthorizationDecision decision =
        MirelResourceAuthorizationPayload::fromJSON(
            scene::JSONValue(testing::credentialWire("p", "ADD_DEVICE")))
            .decision();
    EXPECT_EQ(ResourceAccessServiceAuthorizationDecision::fromJSON(decision.toJSON()), decision);
}

}  // namespace
}  // namespace mirel::downloads::accessrecordstest
