/*
 * Takes audio files through the copier's life cycle: staging inside the package, committing to the
 * final path, checking checksums later and removing copies that are no longer needed. Staging
 * returns a prepared copy that holds both paths, the size, the duration and the hash, and the
 * commit, recovery and discard calls all work from that value. Callers stage first, then commit or
 * discard. The tests change or remove files between these steps to imitate interrupted or
 * disturbed imports. Small WAV files are generated in code, so lengths and durations are known
 * exactly.
 */
#include "Mirel/Repository/MediaImport/ProjectAudioFileCopier.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Mirel/Repository/MediaImport/PreparedProjectAudioCopy.h"
#include "Mirel/Repository/MediaImport/ProjectAudioFileCopyRequest.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Repository/MediaImport/MediaFileChanges.h"
#include "Repository/MediaTestFiles.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"

// The audio copier on the edges its import paths rely on: the decodability rules, the two-phase
// commit with its recovery, and the clean-up that never deletes a file someone still needs.
namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
namespace media = mirel::testing::media;
using scene::ProjectOperationFailure;
using scene::testing::projectFailureOf;
using Code = ProjectOperationFailure::Code;

constexpr const char* kCopierProject = "project_copier";
constexpr const char* kCopiedAssetID = "asset_audio_0123456789abcdef0123456789abcdef01234567";

// Emits the lowest byte first whatever the host's byte order: 8000 is 0x1F40, so four bytes give
// 40 1F 00 00. Higher bits that do not fit are dropped, and `bytes` must not exceed 4, since
// shifting a 32-bit value by 32 is undefined.
std::string littleEndian(std::uint32_t value, int bytes) {
    std::string text;
    for (int index = 0; index < bytes; ++index) {
        text.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
    }
    return text;
}

// A mono 16-bit PCM WAV file of `samples` samples at 8 kHz.
std::string wav(std::uint32_t samples) {
    const std::uint32_t dataBytes = samples * 2;
    // The RIFF size leaves out its own 8-byte prefix, so the 44-byte header counts as 36. For 4000
    // samples the data takes 8000 bytes, the RIFF size is 8036 and the file is 8044 bytes long.
    // The byte rate is 8000 samples times 2 bytes, and the block size is 2.
    std::string bytes = "RIFF" + littleEndian(36 + dataBytes, 4) + "WAVEfmt " +
                        littleEndian(16, 4) + littleEndian(1, 2) + littleEndian(1, 2) +
                        littleEndian(8000, 4) + littleEndian(16000, 4) + littleEndian(2, 2) +
                        littleEndian(16, 2) + "data" + littleEndian(dataBytes, 4);
    for (std::uint32_t index = 0; index < samples; ++index) {
        // The mask keeps values at 16383 or below, so they stay positive as signed 16-bit samples.
        // The ramp wraps at sample 169, where 16393 becomes 9.
        bytes += littleEndian((index * 97) & 0x3FFF, 2);
    }
    return bytes;
}

class ProjectAudioFileCopierTest : public ::testing::Test {
public:
    ProjectAudioFileCopierTest() {
        package = library.addPackage(kCopierProject);
        fs::create_directories(library.outside());
        source = library.outside() / "theme.wav";
        media::writeBytes(source, wav(4000));
    }
    // The audio ID and asset ID are fixed, so staging two files with the same extension aims at
    // the same final path. The default token can never be cancelled.
    PreparedProjectAudioCopy stage(const fs::path& file, std::stop_token stop = {}) const {
        return copier.stage({"audio_1", file, package, kCopiedAssetID}, stop);
    }
    // Places the file outside the package, as a user's own file would be, and returns its path so
    // that it can be used inside a call.
    fs::path written(const std::string& name, const std::string& bytes) const {
        const fs::path file = library.outside() / name;
        media::writeBytes(file, bytes);
        return file;
    }

    repository::testing::RepositoryTestLibrary library;
    fs::path package;
    fs::path source;
    ProjectAudioFileCopier copier;
};

TEST_F(ProjectAudioFileCopierTest, StagesCommitsAndRecognisesAnEarlierCommit) {
    const PreparedProjectAudioCopy copy = stage(source);
    // The final name joins the asset ID with the source's extension. The original name, theme,
    // does not survive.
    EXPECT_EQ(copy.projectRelativePath, std::string("Assets/Audio/") + kCopiedAssetID + ".wav");
    EXPECT_EQ(copy.byteCount, static_cast<std::int64_t>(fs::file_size(source)));
    // 4000 samples at 8000 per second last half a second.
    EXPECT_DOUBLE_EQ(copy.durationSeconds, 0.5);
    EXPECT_TRUE(fs::is_regular_file(copy.stagingURL));
    const SceneMutationMediaRecoveryDescriptor descriptor =
        copier.recoveryDescriptor(copy, package);
    EXPECT_EQ(descriptor.finalRelativePath, copy.projectRelativePath);
    // The descriptor stores paths relative to the package, and joining them to the package folder
    // must give back the staged file.
    EXPECT_EQ(package / descriptor.stagingRelativePath, copy.stagingURL);

    // True means that this call moved the file. The staged file is gone afterwards, so the bytes
    // exist only at the destination.
    EXPECT_TRUE(copier.commitOrRecover(copy));
    EXPECT_TRUE(fs::is_regular_file(copy.destinationURL));
    EXPECT_FALSE(fs::exists(copy.stagingURL));
    // An interrupted attempt that already moved this copy is accepted as done.
    EXPECT_FALSE(copier.commitOrRecover(copy));
    // Discarding after a commit must not touch the committed file, so clean-up code can call it
    // whatever the outcome was.
    copier.discard(copy);
    EXPECT_TRUE(fs::is_regular_file(copy.destinationURL));

    // The path, size and hash are all that this check needs, so the other fields keep their
    // defaults.
    scene::SceneAudioAssetRecord record;
    record.relativePath = copy.projectRelativePath;
    record.byteCount = copy.byteCount;
    record.sha256 = copy.sha256;
    EXPECT_NO_THROW(copier.validateChecksums({record}, package, {}));
    // With no records there is nothing to look up, so even a package folder that does not exist
    // passes.
    EXPECT_NO_THROW(copier.validateChecksums({}, library.outside() / "nowhere", {}));
    // The committed copy edited in place, then gone: the project's own file is named, not an
    // import that is long over.
    ASSERT_TRUE(mirel::repository::testing::changeLastByteInPlace(copy.destinationURL));
    // Changing a byte in place keeps the length the same, so the size cannot give the edit away
    // and the hash has to.
    const auto edited = projectFailureOf([&] { copier.validateChecksums({record}, package, {}); });
    fs::remove(copy.destinationURL);
    const auto gone = projectFailureOf([&] { copier.validateChecksums({record}, package, {}); });
    for (const auto& failure : {edited, gone}) {
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, Code::resourceIntegrityFailed);
        EXPECT_EQ(failure->message, "A project-owned audio file is missing or changed.");
        EXPECT_EQ(failure->suggestedAction, "Restore a complete project package.");
        EXPECT_FALSE(failure->retryable);
    }
}

TEST_F(ProjectAudioFileCopierTest, CommitRefusesClashesAndChangedStagingFiles) {
    PreparedProjectAudioCopy copy = stage(source);
    fs::create_directories(copy.destinationURL.parent_path());
    // A different file now sits at the final path. The commit must neither overwrite it nor take
    // it for its own earlier move.
    media::writeBytes(copy.destinationURL, "other bytes");
    const auto clash = projectFailureOf([&] { copier.commitOrRecover(copy); });
    ASSERT_TRUE(clash.has_value());
    EXPECT_EQ(clash->code, Code::destinationConflict);
    EXPECT_EQ(clash->message, "A project asset already uses this audio identity.");
    // The refused commit keeps the staged copy, so the import can still be retried or discarded.
    EXPECT_TRUE(fs::exists(copy.stagingURL));

    // Removing the clash leaves the staged file as the only thing wrong. It now holds one sample
    // more than was recorded, 8046 bytes against 8044.
    fs::remove(copy.destinationURL);
    media::writeBytes(copy.stagingURL, wav(4001));
    const auto altered = projectFailureOf([&] { copier.commitOrRecover(copy); });
    ASSERT_TRUE(altered.has_value());
    EXPECT_EQ(altered->code, Code::resourceIntegrityFailed);
    EXPECT_EQ(altered->message, "The audio file changed during import.");

    copier.discard(copy);
    EXPECT_FALSE(fs::exists(copy.stagingURL));
    // With neither a staged nor a committed file, there is no earlier commit to recognise, so this
    // is a failure and not a false return.
    const auto gone = projectFailureOf([&] { copier.commitOrRecover(copy); });
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(gone->code, Code::resourceIntegrityFailed);

    // A staged path outside the package cannot be written as a path within it, so no recovery
    // descriptor can be made.
    copy.stagingURL = library.outside() / "elsewhere.wav";
    const auto outside = projectFailureOf([&] { copier.recoveryDescriptor(copy, package); });
    ASSERT_TRUE(outside.has_value());
    EXPECT_EQ(outside->code, Code::resourceIntegrityFailed);
}

TEST_F(ProjectAudioFileCopierTest, DecodabilityRules) {
    // Eight samples at 8 kHz last 0.001 seconds and are accepted. The four below last 0.0005 and
    // are refused, so the shortest accepted length lies between the two.
    EXPECT_DOUBLE_EQ(copier.validateDecodableAudio(written("short.wav", wav(8))), 0.001);
    const auto tooShort =
        projectFailureOf([&] { copier.validateDecodableAudio(written("shorter.wav", wav(4))); });
    ASSERT_TRUE(tooShort.has_value());
    EXPECT_EQ(tooShort->message, "The selected audio file is unsupported or too large.");

    // The name has an audio extension, so the refusal has to come from the missing audio track
    // inside.
    media::MovieOptions silent;
    silent.hasAudio = false;
    const fs::path videoOnly = library.outside() / "silent.m4a";
    media::writeMovie(videoOnly, silent);
    const auto noTrack = projectFailureOf([&] { copier.validateDecodableAudio(videoOnly); });
    ASSERT_TRUE(noTrack.has_value());
    EXPECT_EQ(noTrack->code, Code::unsupportedFormat);

    // A file whose extension names no audio type is refused before anything is copied.
    const auto notAudio = projectFailureOf([&] { stage(written("theme.txt", wav(4000))); });
    // The bytes are the same as those of theme.wav, so only the name can be the reason.
    ASSERT_TRUE(notAudio.has_value());
    EXPECT_EQ(notAudio->code, Code::unsupportedFormat);

    EXPECT_THROW(copier.validateDecodableAudio(source, scene::testing::cancelledToken()),
                 support::OperationCancelled);
    EXPECT_THROW(stage(source, scene::testing::cancelledToken()), support::OperationCancelled);
    // Cancelling may happen before the staging folder is created, so a missing folder is as good
    // as an empty one. Either way, no partial copy stays behind.
    const fs::path staging = package / ".transactions/scene-v1/media-staging";
    if (fs::exists(staging)) {
        EXPECT_TRUE(fs::is_empty(staging));
    }
}

TEST_F(ProjectAudioFileCopierTest, RemovesOnlyCopiesNoRecordNeeds) {
    fs::create_directories(package / "Assets/Audio");
    // Staging serves only to measure the file: it yields the size and hash for the record, and the
    // staged copy is discarded at once. The record points at the given name, not at the path the
    // copier would have chosen.
    const auto recordOf = [&](const std::string& name, const std::string& bytes) {
        media::writeBytes(package / "Assets/Audio" / name, bytes);
        const PreparedProjectAudioCopy copy = stage(package / "Assets/Audio" / name);
        copier.discard(copy);
        scene::SceneAudioAssetRecord record;
        record.relativePath = "Assets/Audio/" + name;
        record.byteCount = copy.byteCount;
        record.sha256 = copy.sha256;
        return record;
    };
    const auto superseded = recordOf("old.wav", wav(4000));
    const auto retained = recordOf("undo.wav", wav(4002));
    auto rewritten = recordOf("rewritten.wav", wav(4004));
    // The record still describes 4004 samples, but the file now holds 4006, so its contents are no
    // longer those the record vouches for.
    media::writeBytes(package / rewritten.relativePath, wav(4006));

    scene::SceneDocument malformed = library.documentOnDisk(kCopierProject);
    // An audio entry with nothing but a role cannot be read as a record, so it is unknown which
    // files the document uses. Nothing is deleted then, and the call does not throw.
    malformed.assets.push_back(scene::JSONObject{{"role", scene::JSONValue("audio_media")}});
    copier.removeSupersededCopies({superseded}, malformed, {}, package);
    EXPECT_TRUE(fs::exists(package / superseded.relativePath));

    // Being superseded is not enough for deletion. The second file is also in the retained list
    // and the third no longer matches its record, so only the first is removed.
    copier.removeSupersededCopies({superseded, retained, rewritten},
                                  library.documentOnDisk(kCopierProject), {retained}, package);
    EXPECT_FALSE(fs::exists(package / superseded.relativePath));
    EXPECT_TRUE(fs::exists(package / retained.relativePath));
    EXPECT_TRUE(fs::exists(package / rewritten.relativePath));
}

}  // namespace
}  // namespace mirel::repository
