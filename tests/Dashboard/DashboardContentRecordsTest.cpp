/*
 * Checks the records that carry dashboard content, namely project and template summaries, warnings
 * and errors, with their derived texts and their JSON form. The JSON tests turn a record into a
 * JSON value, read it back and compare it with the original, and for some also compare the exact
 * text. An unset optional value leaves its key out, and an unknown code or a missing required key
 * raises JSONDecodingFailure.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "Mirel/Dashboard/Content/DashboardContentError.h"
#include "Mirel/Dashboard/Content/DashboardContentWarning.h"
#include "Mirel/Dashboard/Content/DashboardProjectSummary.h"
#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ISO8601.h"
#include "TestSupport/TestSupport.h"

namespace mirel::dashboard {
namespace {

using Codec = scene::LosslessJSONValueCodec;

TEST(DashboardProjectSummary, AspectRatioLabelNeedsTwoPositiveDimensions) {
    struct Case {
        std::optional<double> width, height;
        std::optional<std::string> label;
    };
    // 1920 / 1080 is 1.777…, shown as 1.78, and 1080 / 1920 is 0.5625, shown as 0.56. A missing,
    // zero or negative dimension gives no label.
    const Case cases[] = {
        {1920, 1080, "1.78:1"},  {1080, 1920, "0.56:1"},
        {1000, 1000, "1.00:1"},  {std::nullopt, 1080, std::nullopt},
        {1920, 0, std::nullopt}, {-1920, 1080, std::nullopt},
    };
    for (const Case& testCase : cases) {
        DashboardProjectSummary summary;
        summary.canvasWidth = testCase.width;
        summary.canvasHeight = testCase.height;
        EXPECT_EQ(summary.aspectRatioLabel(), testCase.label);
    }
}

// The application takes the C library's locale from the environment; one that writes decimals
// with a comma leaves the label as it is. The locale is compiled for the test where the system
// has glibc's locale sources, and the test is skipped elsewhere.
TEST(DashboardProjectSummary, AspectRatioLabelKeepsThePointUnderACommaLocale) {
    const mirel::testing::TemporaryDirectory folder;
    // The single quotes keep a path with blanks together as one shell argument.
    const std::string compile = "localedef -i de_DE -f UTF-8 '" +
                                (folder.path() / "de_DE.utf8").string() + "' >/dev/null 2>&1";
    // localedef can end with a non-zero status after mere warnings and still have written the
    // locale, so the test is skipped only if the output is missing too.
    if (std::system(compile.c_str()) != 0 && !std::filesystem::exists(folder.path() / "de_DE.utf8"))
        GTEST_SKIP() << "no de_DE locale can be made here";
    ::setenv("LOCPATH", folder.path().c_str(), 1);
    // LOCPATH sends glibc to the temporary folder and is needed just while the locale is loaded,
    // so it is removed right afterwards. glibc normalises the codeset name, so "UTF-8" finds the
    // folder ending in "utf8".
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
    if (!switched)
        GTEST_SKIP() << "the de_DE locale cannot be used here";
    DashboardProjectSummary summary;
    summary.canvasWidth = 1920;
    summary.canvasHeight = 1080;
    // Formatting that followed the locale would give "1,78:1" here.
    EXPECT_EQ(summary.aspectRatioLabel(), "1.78:1");
    // The locale belongs to the whole process, so it is set back for the tests that run later.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(DashboardProjectSummary, JSONUsesFieldNamesAndLeavesAbsentOptionalsOut) {
    DashboardProjectSummary summary;
    summary.id = "project_a";
    summary.name = "Launch";
    summary.revision = 12;
    summary.updatedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
    // The exact text shows that unset optionals leave no key behind, not even a null, and that the
    // revision is written without a decimal point.
    EXPECT_EQ(
        Codec::encode(summary.toJSON()),
        R"({"id":"project_a","name":"Launch","revision":12,"updatedAt":"2024-05-01T10:00:00Z"})");
    EXPECT_EQ(DashboardProjectSummary::fromJSON(summary.toJSON()), summary);

    summary.canvasWidth = 1920;
    summary.canvasHeight = 1080.5;
    summary.preview = DashboardPreviewReference{DashboardPreviewSource::projectThumbnail,
                                                "project_a", "project_a-r12-p720.png"};
    summary.primaryDeviceID = "mirel.phone.six";
    summary.sourceTemplateID = "template_project_launch";
    summary.sourceSceneResourceID = "mirel.composition.trio";
    summary.qaDashboardPresentation = Codec::decode(R"({"layout":[1,2.50]})");
    const scene::JSONValue written = summary.toJSON();
    // Four required keys and the seven optional ones set above.
    EXPECT_EQ(written.object()->size(), 11u);
    EXPECT_EQ(DashboardProjectSummary::fromJSON(written), summary);
    // This text has all required keys and fails on the preview source "disk", which names no known
    // source. The next one lacks revision and updatedAt.
    EXPECT_THROW(
        DashboardProjectSummary::fromJSON(Codec::decode(
            R"({"id":"project_a","name":"n","revision":1,"updatedAt":"2024-05-01T10:00:00Z",)"
            R"("preview":{"source":"disk","identifier":"a","relativePath":"b"}})")),
        scene::JSONDecodingFailure);
    EXPECT_THROW(
        DashboardProjectSummary::fromJSON(Codec::decode(R"({"id":"project_a","name":"n"})")),
        scene::JSONDecodingFailure);
}

TEST(DashboardTemplateSummary, DisplayNamePrefersATrimmedLocalizedName) {
    DashboardTemplateSummary summary;
    summary.name = "Launch";
    EXPECT_EQ(summary.displayName(), "Launch");
    // A localized name of nothing but white space counts as missing, so the plain name is used.
    // Otherwise it is trimmed at both ends.
    summary.localizedName = " \n\t ";
    EXPECT_EQ(summary.displayName(), "Launch");
    summary.localizedName = "  发布会 \n";
    EXPECT_EQ(summary.displayName(), "发布会");
}

TEST(DashboardTemplateSummary, RoundTripsItsJSON) {
    // Filled by position, so the values must follow the order in which the members are declared.
    DashboardTemplateSummary summary{
        "template_project_launch",
        "Launch",
        "发布会",
        "bundled",
        "mirel.templates",
        "1.0.0",
        "CC-BY-4.0",
        DashboardPreviewReference{DashboardPreviewSource::resourceCatalog,
                                  "template_project_launch@1.0.0", "/previews/launch.png"}};
    EXPECT_EQ(DashboardTemplateSummary::fromJSON(summary.toJSON()), summary);
    summary.localizedName.reset();
    summary.preview.reset();
    EXPECT_FALSE(summary.toJSON().object()->contains("localizedName"));
    EXPECT_EQ(DashboardTemplateSummary::fromJSON(summary.toJSON()), summary);
}

TEST(DashboardContentWarning, IdentityNamesTheItemOrTheWholeCatalog) {
    const DashboardContentWarning library{DashboardContentWarningCode::projectLibraryUnavailable,
                                          std::nullopt};
    // The id joins the code's text and the item with a colon; without an item the word "catalog"
    // takes its place.
    EXPECT_EQ(library.id(), "project_library_unavailable:catalog");
    const DashboardContentWarning damaged{DashboardContentWarningCode::projectPackageDamaged,
                                          "project_x.mirel"};
    EXPECT_EQ(damaged.id(), "project_package_damaged:project_x.mirel");
    EXPECT_EQ(damaged, (DashboardContentWarning{DashboardContentWarningCode::projectPackageDamaged,
                                                "project_x.mirel"}));
    EXPECT_EQ(DashboardContentWarning::fromJSON(damaged.toJSON()), damaged);
    EXPECT_EQ(Codec::encode(library.toJSON()), R"({"code":"project_library_unavailable"})");
    EXPECT_EQ(DashboardContentWarning::fromJSON(
                  Codec::decode(R"({"code":"project_preview_unavailable"})"))
                  .code,
              DashboardContentWarningCode::projectPreviewUnavailable);
    // An unknown code is refused and not mapped to some default.
    EXPECT_THROW(DashboardContentWarning::fromJSON(Codec::decode(R"({"code":"preview_missing"})")),
                 scene::JSONDecodingFailure);
}

TEST(DashboardContentError, RoundTripsItsJSON) {
    const DashboardContentError error(DashboardContentError::Code::resourceIntegrityFailed,
                                      "The templates failed verification.", false, true,
                                      "Reinstall Mirel.");
    EXPECT_EQ(DashboardContentError::fromJSON(error.toJSON()), error);
    // The last argument is left out, and the JSON below has no key for it.
    const DashboardContentError bare(DashboardContentError::Code::cancelled, "Cancelled.", true,
                                     true);
    EXPECT_EQ(
        Codec::encode(bare.toJSON()),
        R"({"code":"cancelled","message":"Cancelled.","projectUnchanged":true,"retryable":true})");
    EXPECT_EQ(DashboardContentError::fromJSON(bare.toJSON()), bare);
}

}  // namespace
}  // namespace mirel::dashboard
