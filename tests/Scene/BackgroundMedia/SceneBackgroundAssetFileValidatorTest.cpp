#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Mirel/Scene/BackgroundMedia/FileBackgroundAssetChecksumValidator.h"
#include "Mirel/Scene/BackgroundMedia/MediaContentTypeTable.h"
#include "Mirel/Scene/BackgroundMedia/ProjectAudioAssetFileValidating.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetFileValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Scene/BackgroundMedia/BackgroundMediaTestSupport.h"
#include "TestSupport/TestSupport.h"

namespace mirel::scene {
namespace {

namespace fs = std::filesystem;
using testing::imageMedia;
using testing::validRecord;
using testing::videoMedia;

// SHA-256 of "abc".
constexpr std::string_view kABCDigest =
    "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Stands in for the audio check and notes each call. With failure set, it throws whatever that
// function throws, but after the call has been noted, so calls counts failed runs too.
class RecordingAudioCheck : public ProjectAudioAssetFileValidating {
public:
    void validateAudioAssetFiles(const SceneDocument&, const fs::path& package,
                                 bool verifiesChecksums, std::stop_token,
                                 std::vector<std::string>*) const override {
        calls.push_back({package, verifiesChecksums});
        if (failure) {
            failure();
        }
    }
    // Mutable because the interface method that fills it is const.
    mutable std::vector<std::pair<fs::path, bool>> calls;
    std::function<void()> failure;
};

void writeFile(const fs::path& path, std::string_view contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

class SceneBackgroundAssetFileValidatorTest : public ::testing::Test {
protected:
    // Also called by hand in the loop of FaultsFoundWithoutChecksums, so it has to rebuild the
    // package, the records and the document from nothing. It leaves audio as it is.
    void SetUp() override {
        package = temporary.path() / "Scene.mirel";
        backgrounds = package / "Assets" / "Backgrounds";
        fs::create_directories(backgrounds);
        image = validRecord(imageMedia("asset_image"), "png");
        // Replaces validRecord's filler digest with the true one for abc; with the filler, the
        // checksum pass would refuse the intact package.
        image.sha256 = kABCDigest;
        video = validRecord(videoMedia("asset_video"), "mp4");
        video.sha256 = kABCDigest;
        writeFile(package / image.relativePath, "abc");
        writeFile(package / video.relativePath, "abc");
        // A replayable record may not be ahead of its document. Both records are at revision 1, so
        // 3 leaves room.
        document.revision = 3;
        document.assets = {image.storageValue(), video.storageValue()};
    }

    void validate(bool verifiesChecksums, std::stop_token stop = {}) const {
        SceneBackgroundAssetFileValidator(contentTypes, checksums, audio)
            .validateBackgroundAssetFiles(document, package, verifiesChecksums, stop);
    }

    // Runs the check and answers the message of the ProjectOperationFailure it threw.
    std::string failureMessage(bool verifiesChecksums) const {
        try {
            validate(verifiesChecksums);
        } catch (const ProjectOperationFailure& failure) {
            return failure.message;
        }
        // Other types of exception are not caught above and fail the test, so a match on the
        // message also proves the type of the error.
        return "passed";
    }

    mirel::testing::TemporaryDirectory temporary;
    fs::path package;
    fs::path backgrounds;
    SceneBackgroundAssetRecord image;
    SceneBackgroundAssetRecord video;
    SceneDocument document;
    MediaContentTypeTable contentTypes;
    FileBackgroundAssetChecksumValidator checksums;
    RecordingAudioCheck audio;
};

const std::string kMissingOrChanged = "A project-owned background file is missing or changed.";

TEST_F(SceneBackgroundAssetFileValidatorTest, IntactPackagePassesWithAndWithoutChecksums) {
    EXPECT_NO_THROW(validate(false));
    EXPECT_NO_THROW(validate(true));
    // The audio check runs once per call and gets the package path and the checksum flag
    // unchanged.
    ASSERT_EQ(audio.calls.size(), 2u);
    EXPECT_EQ(audio.calls[0], std::make_pair(package, false));
    EXPECT_EQ(audio.calls[1], std::make_pair(package, true));
}

TEST_F(SceneBackgroundAssetFileValidatorTest, PackageWithoutRecordsNeedsNoBackgroundsFolder) {
    // The folder that records would need is gone, yet with an empty asset list that is no fault,
    // and the audio check still runs.
    fs::remove_all(package / "Assets");
    document.assets.clear();
    EXPECT_NO_THROW(validate(true));
    EXPECT_EQ(audio.calls.size(), 1u);
}

TEST_F(SceneBackgroundAssetFileValidatorTest, FaultsFoundWithoutChecksums) {
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"missing Backgrounds folder", [&] { fs::remove_all(backgrounds); }},
        {"Backgrounds folder is a symbolic link",
         [&] {
             fs::rename(backgrounds, package / "Elsewhere");
             // Both files can still be reached through the link with the right size, so the link
             // itself is what gets refused.
             fs::create_directory_symlink(package / "Elsewhere", backgrounds);
         }},
        {"Assets is a file",
         [&] {
             fs::remove_all(package / "Assets");
             writeFile(package / "Assets", "x");
         }},
        {"missing file", [&] { fs::remove(package / image.relativePath); }},
        {"file replaced by a symbolic link",
         [&] {
             writeFile(temporary.path() / "outside.png", "abc");
             fs::remove(package / image.relativePath);
             // The target holds the same three bytes as the file it replaces, so a check that
             // followed links would find no difference.
             fs::create_symlink(temporary.path() / "outside.png", package / image.relativePath);
         }},
        {"file is a folder",
         [&] {
             fs::remove(package / image.relativePath);
             fs::create_directory(package / image.relativePath);
         }},
        {"file one byte longer", [&] { writeFile(package / image.relativePath, "abcd"); }},
        {"video record whose file is a still image",
         [&] {
             fs::remove(package / video.relativePath);
             // Size and content type still fit a video, which leaves the png extension as the
             // mismatch.
             video.relativePath = "Assets/Backgrounds/asset_video.png";
             writeFile(package / video.relativePath, "abc");
             document.assets[1] = video.storageValue();
         }},
        {"image record with a movie content type",
         [&] {
             // The file is still a png, so this shows that the type named in the record is held
             // against its kind, as well as the extension.
             image.contentTypeIdentifier = "public.mpeg-4";
             document.assets[0] = image.storageValue();
         }},
        {"unknown content type",
         [&] {
             image.contentTypeIdentifier = "com.example.unknown";
             document.assets[0] = image.storageValue();
         }},
        {"unknown file extension",
         [&] {
             fs::remove(package / image.relativePath);
             // The name still has the form of id plus extension, so the failure comes from the
             // extension having no known type.
             image.relativePath = "Assets/Backgrounds/asset_image.zzz";
             writeFile(package / image.relativePath, "abc");
             document.assets[0] = image.storageValue();
         }},
        {"malformed record",
         [&] { document.assets.push_back(testing::json(R"({"role": "background_media"})")); }},
        {"audio check failing with another error",
         [&] { audio.failure = [] { throw std::runtime_error("disk"); }; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Damage from the previous case must be gone before SetUp runs. A file left at Assets, for
        // example, would stop create_directories.
        fs::remove_all(package);
        SetUp();
        c.damage();
        EXPECT_EQ(failureMessage(false), kMissingOrChanged);
    }
}

TEST_F(SceneBackgroundAssetFileValidatorTest, FailureCarriesItsFlags) {
    fs::remove(package / image.relativePath);
    try {
        validate(false);
        ADD_FAILURE() << "passed";
    } catch (const ProjectOperationFailure& failure) {
        // Compares the whole failure, so the code, the flags and the suggested action count as
        // well as the message.
        EXPECT_EQ(failure,
                  ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                          kMissingOrChanged, false, true, std::nullopt,
                                          "Restore a complete project package."));
    }
}

// A package file edited in place after its import is reported as a changed project file, not as
// media that changed during an import.
TEST_F(SceneBackgroundAssetFileValidatorTest, ChecksumPassFindsChangedContentOfTheSameSize) {
    // Still three bytes, so a comparison of sizes cannot see the change; the digest can.
    writeFile(package / video.relativePath, "abd");
    EXPECT_EQ(failureMessage(false), "passed");
    try {
        validate(true);
        ADD_FAILURE() << "passed";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure, SceneBackgroundAssetFileValidator::missingOrChangedFailure());
        EXPECT_EQ(failure.message, "A project-owned background file is missing or changed.");
        EXPECT_FALSE(failure.retryable);
    }
}

TEST_F(SceneBackgroundAssetFileValidatorTest, AudioFailuresAndCancellationPassThrough) {
    const ProjectOperationFailure audioFailure(
        ProjectOperationFailure::Code::resourceIntegrityFailed,
        "A project-owned audio file is missing or changed.", false, true, std::nullopt,
        "Restore a complete project package.");
    // This message differs from kMissingOrChanged by the word audio, which shows that a
    // ProjectOperationFailure is passed on as it is, whereas the runtime_error in
    // FaultsFoundWithoutChecksums is replaced.
    audio.failure = [&] { throw audioFailure; };
    EXPECT_EQ(failureMessage(false), audioFailure.message);

    // Has to be cleared, or the EXPECT_NO_THROW below would meet the audio failure.
    audio.failure = nullptr;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_NO_THROW(validate(false, stop.get_token()));  // only the checksum pass observes it
    // Cancellation comes out as its own type and is not reported as a missing or changed file.
    EXPECT_THROW(validate(true, stop.get_token()), support::OperationCancelled);
}

TEST(FileBackgroundAssetChecksumValidatorTest, HashesRegularFilesOnly) {
    mirel::testing::TemporaryDirectory temporary;
    const fs::path file = temporary.path() / "a.png";
    writeFile(file, "abc");
    const auto digest = FileBackgroundAssetChecksumValidator::hashRegularFile(file);
    EXPECT_EQ(digest.byteCount, 3);
    EXPECT_EQ(digest.sha256, kABCDigest);

    // The link leads to the file just hashed, so it is refused for being a link and not for its
    // content.
    fs::create_symlink(file, temporary.path() / "link.png");
    EXPECT_ANY_THROW(
        FileBackgroundAssetChecksumValidator::hashRegularFile(temporary.path() / "link.png"));
    // A folder is an error as well and does not give the digest of empty content.
    EXPECT_ANY_THROW(FileBackgroundAssetChecksumValidator::hashRegularFile(temporary.path()));

    // A record whose path leaves the package is refused before anything is read.
    SceneBackgroundAssetRecord escaping = validRecord();
    // From inside Package this path leads to the a.png written above, which exists and has the
    // recorded three bytes, so neither a missing file nor a wrong size explains the refusal.
    escaping.relativePath = "../a.png";
    fs::create_directory(temporary.path() / "Package");
    EXPECT_THROW(FileBackgroundAssetChecksumValidator().validateChecksums(
                     {escaping}, temporary.path() / "Package", {}),
                 ProjectOperationFailure);
}

TEST(MediaContentTypeTableTest, ResolvesExtensionsAndFamilies) {
    const MediaContentTypeTable table;
    // Extensions are matched without regard to case.
    EXPECT_EQ(table.typeForFilenameExtension("JPG"), "public.jpeg");
    EXPECT_EQ(table.typeForFilenameExtension("mov"), "com.apple.quicktime-movie");
    // An empty extension gives no type at all and not some default.
    EXPECT_FALSE(table.typeForFilenameExtension("").has_value());
    EXPECT_TRUE(table.conforms("public.heic", MediaContentFamily::image));
    EXPECT_FALSE(table.conforms("public.heic", MediaContentFamily::movie));
    EXPECT_TRUE(table.conforms("public.movie", MediaContentFamily::movie));
    // Being known and belonging to a family are separate questions: plain text is in the table,
    // yet it is no image.
    EXPECT_TRUE(table.isKnownType("public.plain-text"));
    EXPECT_FALSE(table.conforms("public.plain-text", MediaContentFamily::image));
    // The two lookups do not mirror each other: JPG leads to public.jpeg, but public.jpeg leads
    // back to jpeg. A family name such as public.image has no extension to offer.
    EXPECT_EQ(table.preferredFilenameExtension("public.jpeg"), "jpeg");
    EXPECT_FALSE(table.preferredFilenameExtension("public.image").has_value());
}

}  // namespace
}  // namespace mirel::scene
