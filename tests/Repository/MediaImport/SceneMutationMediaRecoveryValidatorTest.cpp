/*
 * Exercises the media recovery descriptor's JSON form and the validator that accepts or refuses
 * it. The validator tests start from one valid descriptor and change a single field per case, so a
 * wrong result points at the rule for that field. Accepted descriptors must come back equal to the
 * input, while refused ones must raise one fixed failure whatever rule they broke. The last test
 * checks which use case names count as media imports.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryValidator.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::repository {
namespace {

using scene::ProjectOperationFailure;

// 71 characters in total: the 7 of "sha256:" plus 64 lower-case hex digits.
const std::string kDigest = "sha256:" + std::string(64, 'a');

// Baseline that satisfies every rule. Tests edit their own copy, so it must stay valid: otherwise
// refusal cases could pass because of the baseline and not the edit.
SceneMutationMediaRecoveryDescriptor validDescriptor() {
    SceneMutationMediaRecoveryDescriptor descriptor;
    descriptor.stagingRelativePath = ".transactions/scene-v1/media-staging/media-1f2e.png";
    descriptor.finalRelativePath = "Assets/Backgrounds/asset_beach.png";
    descriptor.byteCount = 2048;
    descriptor.sha256 = kDigest;
    descriptor.contentTypeIdentifier = "public.png";
    return descriptor;
}

TEST(SceneMutationMediaRecoveryDescriptorTest, JSONFormNamesEveryFieldAndKeepsUnknownKeys) {
    // The keys are in alphabetical order without whitespace, and the unknown "future" key sits
    // between known ones. The closing comparison is on exact text, so reordering or spacing this
    // literal would break it.
    const std::string text =
        R"({"byteCount":2048,"contentTypeIdentifier":"public.png",)"
        R"("finalRelativePath":"Assets/Backgrounds/asset_beach.png","future":[1,2],)"
        R"("sha256":")" +
        kDigest +
        R"(","stagingRelativePath":".transactions/scene-v1/media-staging/media-1f2e.png"})";
    const SceneMutationMediaRecoveryDescriptor descriptor =
        SceneMutationMediaRecoveryDescriptor::fromJSON(scene::LosslessJSONValueCodec::decode(text));

    SceneMutationMediaRecoveryDescriptor expected = validDescriptor();
    // Unknown keys take part in equality: the descriptors differ until the extension fields are
    // copied across, and after that both equality and hash must agree.
    EXPECT_NE(descriptor, expected);
    EXPECT_EQ(descriptor.extensionFields.size(), 1u);
    expected.extensionFields = descriptor.extensionFields;
    EXPECT_EQ(descriptor, expected);
    EXPECT_EQ(descriptor.hash(), expected.hash());
    EXPECT_EQ(scene::LosslessJSONValueCodec::encode(descriptor.toJSON()), text);
}

TEST(SceneMutationMediaRecoveryDescriptorTest, MissingOrMistypedMembersAreRefused) {
    // The first text lacks stagingRelativePath; the second gives byteCount as the string "1" where
    // a number is required. Both fail while decoding, with a different exception type from the one
    // the validator throws.
    for (const char* text : {
             R"({"finalRelativePath":"a","byteCount":1,"sha256":"s","contentTypeIdentifier":"c"})",
             R"({"stagingRelativePath":"a","finalRelativePath":"a","byteCount":"1","sha256":"s",)"
             R"("contentTypeIdentifier":"c"})",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(SceneMutationMediaRecoveryDescriptor::fromJSON(
                         scene::LosslessJSONValueCodec::decode(text)),
                     scene::JSONDecodingFailure);
    }
}

TEST(SceneMutationMediaRecoveryValidatorTest, AcceptsDescriptorsWithinEveryRule) {
    // 6 bytes of "media-", 229 of filler and 5 of ".mpeg" make 240, the longest staging name
    // accepted. The refusal test uses 241.
    const std::string longName = "media-" + std::string(229, 'x') + ".mpeg";  // 240 bytes
    ASSERT_EQ(longName.size(), 240u);
    // The edits sit on the limits where there are any: byte counts of 1 and 8 GiB (8 × 1024³ =
    // 8,589,934,592), and a 256-byte content type. Final names may also hold non-ASCII letters,
    // and audio files need the longer "asset_audio_" prefix.
    const std::vector<std::function<void(SceneMutationMediaRecoveryDescriptor&)>> edits{
        [](auto&) {},
        [&](auto& d) {
            d.stagingRelativePath = ".transactions/scene-v1/media-staging/" + longName;
        },
        [](auto& d) { d.finalRelativePath = "Assets/Backgrounds/asset_海辺-写真.jpeg"; },
        [](auto& d) { d.finalRelativePath = "Assets/Audio/asset_audio_theme.m4a"; },
        [](auto& d) { d.byteCount = 1; },
        [](auto& d) { d.byteCount = 8'589'934'592; },
        [](auto& d) { d.contentTypeIdentifier = "com.apple.quicktime-movie"; },
        [](auto& d) { d.contentTypeIdentifier = std::string(256, 'x'); },
    };
    for (std::size_t index = 0; index < edits.size(); ++index) {
        SCOPED_TRACE(index);
        SceneMutationMediaRecoveryDescriptor descriptor = validDescriptor();
        edits[index](descriptor);
        EXPECT_EQ(SceneMutationMediaRecoveryValidator::validated(descriptor), descriptor);
    }
}

TEST(SceneMutationMediaRecoveryValidatorTest, RefusesDescriptorsBreakingARule) {
    const std::string staging = ".transactions/scene-v1/media-staging/";
    // Several cases miss a limit by one: "media-" plus 235 characters is 241 bytes, and the byte
    // count is 8 GiB plus 1. The digest without a prefix is 71 characters, the same length as a
    // valid one, so a length check alone would not refuse it. "media-..png" shows that two dots
    // are refused even inside a file name.
    const std::vector<
        std::pair<const char*, std::function<void(SceneMutationMediaRecoveryDescriptor&)>>>
        cases{
            {"space in staging name",
             [&](auto& d) { d.stagingRelativePath = staging + "media-a b.png"; }},
            {"staging prefix missing",
             [&](auto& d) { d.stagingRelativePath = staging + "copy-1.png"; }},
            {"staging name of 241 bytes",
             [&](auto& d) { d.stagingRelativePath = staging + "media-" + std::string(235, 'x'); }},
            {"staging in a sub-folder",
             [&](auto& d) { d.stagingRelativePath = staging + "x/media-1.png"; }},
            {"staging path absolute",
             [&](auto& d) { d.stagingRelativePath = "/" + staging + "media-1.png"; }},
            {"staging with dot-dot",
             [&](auto& d) { d.stagingRelativePath = staging + "media-..png"; }},
            {"staging elsewhere",
             [](auto& d) { d.stagingRelativePath = "media-staging/media-1.png"; }},
            {"final in a sub-folder",
             [](auto& d) { d.finalRelativePath = "Assets/Backgrounds/more/asset_beach.png"; }},
            {"final climbing out",
             [](auto& d) { d.finalRelativePath = "Assets/Backgrounds/../asset_x"; }},
            {"final without asset prefix",
             [](auto& d) { d.finalRelativePath = "Assets/Backgrounds/beach.png"; }},
            {"audio without audio prefix",
             [](auto& d) { d.finalRelativePath = "Assets/Audio/asset_theme.m4a"; }},
            {"byte count 0", [](auto& d) { d.byteCount = 0; }},
            {"byte count over 8 GiB", [](auto& d) { d.byteCount = 8'589'934'593; }},
            {"upper-case digest", [](auto& d) { d.sha256 = "sha256:" + std::string(64, 'A'); }},
            {"short digest", [](auto& d) { d.sha256 = "sha256:" + std::string(63, 'a'); }},
            {"digest without prefix", [](auto& d) { d.sha256 = std::string(71, 'a'); }},
            {"empty content type", [](auto& d) { d.contentTypeIdentifier.clear(); }},
            {"content type of 257 bytes",
             [](auto& d) { d.contentTypeIdentifier = std::string(257, 'x'); }},
            {"content type with slash", [](auto& d) { d.contentTypeIdentifier = "image/png"; }},
        };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        SceneMutationMediaRecoveryDescriptor descriptor = validDescriptor();
        edit(descriptor);
        // Caught by hand because the fields of the failure are checked too. ADD_FAILURE does not
        // stop the test, so the remaining cases still run after a wrongly accepted one.
        try {
            SceneMutationMediaRecoveryValidator::validated(descriptor);
            ADD_FAILURE() << "accepted";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectOperationFailure::Code::projectUnreadable);
            EXPECT_EQ(failure.message, "The pending media transaction descriptor is invalid.");
            EXPECT_EQ(failure.suggestedAction, "Inspect the project transaction journal.");
            // Both flags must be false: the failure neither invites a retry nor claims that the
            // project was left untouched.
            EXPECT_FALSE(failure.retryable);
            EXPECT_FALSE(failure.projectUnchanged);
        }
    }
}

TEST(SceneMutationMediaRecoveryValidatorTest, KnowsExactlyTheMediaImportUseCases) {
    for (const char* useCase :
         {"mirel.scene.background.import_media", "mirel.scene.background.import_wallpaper",
          "mirel.scene.environment.import_image", "mirel.scene.device_screen.import_media",
          "mirel.scene.audio.import", "mirel.scene.audio.install_bundled",
          "mirel.scene.audio.install_user_library"}) {
        EXPECT_TRUE(SceneMutationMediaRecoveryValidator::isMediaImportUseCase(useCase)) << useCase;
    }
    // Matching is exact: a trailing space after a known name is enough to refuse it, as is an
    // empty name.
    for (const char* useCase : {"mirel.scene.device.add", "mirel.scene.audio.import ", ""}) {
        EXPECT_FALSE(SceneMutationMediaRecoveryValidator::isMediaImportUseCase(useCase)) << useCase;
    }
}

}  // namespace
}  // namespace mirel::repository
