/*
 * Checks the text forms and equality of scene failures and warnings. Failure codes go out through
 * toString and back through the parser, while warnings go through toJSON and fromJSON, with the
 * lossless codec supplying or reading the JSON text.
 */
#include <gtest/gtest.h>

#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene {
namespace {

// Walks the codes by number, so it relies on them running from 0 to kCodeCount - 1 without gaps.
TEST(SceneDomainFailure, CodesConvertToAndFromTheirTexts) {
    for (int index = 0; index < SceneDomainFailure::kCodeCount; ++index) {
        const auto code = static_cast<SceneDomainFailure::Code>(index);
        EXPECT_EQ(sceneDomainFailureCodeFromString(toString(code)), code);
    }
    EXPECT_EQ(toString(SceneDomainFailure::Code::invalidDirectionalLabels),
              "invalid_directional_labels");
    // Matching is case-sensitive: a capital first letter is enough to get no code back.
    EXPECT_FALSE(sceneDomainFailureCodeFromString("Invalid_canvas"));
}

TEST(SceneDomainFailure, EqualityCoversTheSuggestedAction) {
    // Both failures agree in code, message and flags, so the suggested action alone must make them
    // unequal.
    const SceneDomainFailure plain(SceneDomainFailure::Code::invalidCamera, "m", true, true);
    const SceneDomainFailure withAction(SceneDomainFailure::Code::invalidCamera, "m", true, true,
                                        std::nullopt, "Try again.");
    EXPECT_NE(plain, withAction);
    EXPECT_STREQ(plain.what(), "m");
}

TEST(ApplicationWarning, JSONFormRoundTrips) {
    const ApplicationWarning bare{ApplicationWarning::Code::valueNormalized, std::nullopt,
                                  std::nullopt};
    // Absent optionals are left out of the encoded text rather than written as null.
    EXPECT_EQ(LosslessJSONValueCodec::encode(bare.toJSON()), R"({"code":"value_normalized"})");
    EXPECT_EQ(ApplicationWarning::fromJSON(bare.toJSON()), bare);

    const ApplicationWarning full{ApplicationWarning::Code::resourceFallbackApplied, "devices.0",
                                  "device_1"};
    EXPECT_EQ(ApplicationWarning::fromJSON(full.toJSON()), full);
    // On reading, an explicit null path and a missing member both become an empty optional.
    EXPECT_EQ(ApplicationWarning::fromJSON(LosslessJSONValueCodec::decode(
                  R"({"code":"compatibility_data_preserved","path":null})")),
              (ApplicationWarning{ApplicationWarning::Code::compatibilityDataPreserved,
                                  std::nullopt, std::nullopt}));
    // Wrong case, an unknown code and a missing code must each throw.
    for (const char* text : {R"({"code":"Value_Normalized"})", R"({"code":"other"})", R"({})"}) {
        EXPECT_THROW(ApplicationWarning::fromJSON(LosslessJSONValueCodec::decode(text)),
                     JSONDecodingFailure)
            << text;
    }
}

}  // namespace
}  // namespace mirel::scene
