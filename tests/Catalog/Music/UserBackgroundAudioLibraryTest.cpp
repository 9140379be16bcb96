/*
 * Tests the user's own audio folder: which files the scanner lists, how identifiers follow file
 * names, which folder permissions are accepted and where the size limits lie. The fixture gives
 * each test a private folder, which the tests fill with generated WAV files, copies of a shipped
 * MP3 and entries to be skipped or refused. Scans return a validated index, the file library adds
 * loading on top, and the directory helper creates or repairs the folder. The last test checks the
 * summary contract without a folder.
 */
#include "Mirel/Catalog/Music/UserBackgroundAudioLibraryScanner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "Mirel/Catalog/Music/FileUserBackgroundAudioLibrary.h"
#include "Mirel/Catalog/Music/UserBackgroundAudioLibraryDirectory.h"
#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryContract.h"
#include "Mirel/Scene/Audio/ValidatedUserBackgroundAudioIndex.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "TestSupport/TestSupport.h"

namespace mirel::catalog {
namespace {

namespace fs = std::filesystem;
namespace Scanner = UserBackgroundAudioLibraryScanner;
using scene::ProjectOperationFailure;
using scene::UserBackgroundAudioSummary;

const fs::path kShippedTrack = fs::path(MIREL_TEST_FIXTURES).parent_path().parent_path() /
                               "Resources/BackgroundAudio/Tracks/upbeat/upbeat-launch-day.mp3";

// Writes the lowest byte first, as WAV headers need. For example 8000 is 0x1F40, so four bytes
// come out as 40 1F 00 00.
std::string littleEndian(std::uint32_t value, int bytes) {
    std::string text;
    for (int index = 0; index < bytes; ++index) {
        text.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
    }
    return text;
}

// A mono 16-bit PCM WAV file of `samples` samples at 8 kHz.
void writeWAV(const fs::path& file, std::uint32_t samples) {
    const std::uint32_t dataBytes = samples * 2;
    // The RIFF size leaves out the first 8 bytes of the file, so it is 36 header bytes plus the
    // data. With 4000 samples the data takes 8000 bytes, the size field holds 8036 and the file
    // has 8044 bytes.
    std::string bytes = "RIFF" + littleEndian(36 + dataBytes, 4) + "WAVEfmt " +
                        littleEndian(16, 4) + littleEndian(1, 2) + littleEndian(1, 2) +
                        littleEndian(8000, 4) + littleEndian(16000, 4) + littleEndian(2, 2) +
                        littleEndian(16, 2) + "data" + littleEndian(dataBytes, 4);
    for (std::uint32_t index = 0; index < samples; ++index) {
        // The mask keeps samples between 0 and 16383, which fits a signed 16-bit value without
        // turning negative.
        bytes += littleEndian((index * 97) & 0x3FFF, 2);
    }
    std::ofstream(file, std::ios::binary) << bytes;
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Returns the code of the expected failure. If the scan succeeds, the test is marked failed and
// the code returned is one that no caller here expects.
ProjectOperationFailure::Code failureOf(const fs::path& folder) {
    try {
        Scanner::scan(folder);
    } catch (const ProjectOperationFailure& failure) {
        return failure.code;
    }
    ADD_FAILURE() << "the scan must fail";
    return ProjectOperationFailure::Code::cancelled;
}

class UserBackgroundAudioLibraryTest : public ::testing::Test {
protected:
    UserBackgroundAudioLibraryTest() {
        // The mode of a new folder depends on the process umask, so it is then set to exactly
        // 0700; the scanner refuses a folder that others can read.
        fs::create_directory(folder());
        ::chmod(folder().c_str(), 0700);
    }
    fs::path folder() const { return temporary.path() / "Background Audio"; }
    mirel::testing::TemporaryDirectory temporary;
};

TEST_F(UserBackgroundAudioLibraryTest, ListsUsableAudioOrderedByTitle) {
    writeWAV(folder() / "b.wav", 4000);
    fs::copy_file(kShippedTrack, folder() / "A song.mp3");
    writeWAV(folder() / "same.wav", 800);
    fs::copy_file(kShippedTrack, folder() / "same.mp3");
    // Left out: not audio by extension or content, empty, hidden, a link, a subfolder, a blank
    // title, a control character in the name, audio shorter than a millisecond.
    writeText(folder() / "notes.txt", "plain");
    writeText(folder() / "garbage.wav", std::string(64, 'x'));
    writeText(folder() / "empty.wav", "");
    writeWAV(folder() / ".hidden.wav", 800);
    fs::create_symlink(folder() / "b.wav", folder() / "link.wav");
    fs::create_directory(folder() / "sub");
    writeWAV(folder() / "sub" / "inner.wav", 800);
    writeWAV(folder() / "  .wav", 800);
    writeWAV(folder() / "tab\there.wav", 800);
    // Four samples at 8 kHz last 0.5 ms, below the one millisecond minimum.
    writeWAV(folder() / "tiny.wav", 4);
    writeWAV(folder() / "noext", 800);

    const scene::ValidatedUserBackgroundAudioIndex index = Scanner::scan(folder());
    const auto& audio = index.snapshot().audio;
    ASSERT_EQ(audio.size(), 4u);
    EXPECT_EQ(audio[0].title, "A song");
    EXPECT_EQ(audio[0].contentTypeIdentifier, "public.mp3");
    EXPECT_NEAR(audio[0].durationSeconds, 32.0, 0.2);
    // The expected values follow from the generated file: 4000 / 8000 = 0.5 seconds and 44 + 8000
    // = 8044 bytes. The title is the file name without its extension.
    EXPECT_EQ(audio[1], (UserBackgroundAudioSummary{Scanner::stableAudioID("b.wav"), "b", 0.5,
                                                    "com.microsoft.waveform-audio", 8044}));
    EXPECT_EQ(audio[2].title, "same");
    EXPECT_EQ(audio[3].title, "same");
    // Equal titles are ordered by identifier, so the list does not depend on the order in which
    // the folder is read.
    EXPECT_LT(audio[2].id, audio[3].id);

    const auto descriptor = index.descriptor(audio[1].id);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->sourceURL, folder() / "b.wav");
    EXPECT_FALSE(index.descriptor(Scanner::stableAudioID("missing.wav")));

    // Replacing the contents keeps the identifier; renaming changes it.
    writeWAV(folder() / "b.wav", 1600);
    // A new library object is made for each lookup, so the answer comes from the folder as it is
    // now and not from an earlier scan.
    EXPECT_TRUE(FileUserBackgroundAudioLibrary(folder()).loadUserBackgroundAudioDescriptor(
        audio[1].id, {}));
    fs::rename(folder() / "b.wav", folder() / "c.wav");
    EXPECT_FALSE(FileUserBackgroundAudioLibrary(folder()).loadUserBackgroundAudioDescriptor(
        audio[1].id, {}));
}

TEST_F(UserBackgroundAudioLibraryTest, StableIdentifiers) {
    const std::string id = Scanner::stableAudioID("b.wav");
    // The prefix has 11 characters and 40 more follow it, 51 in all.
    EXPECT_EQ(id.size(), 51u);
    EXPECT_TRUE(id.starts_with("user_audio_"));
    EXPECT_EQ(id, Scanner::stableAudioID("b.wav"));
    // The name is hashed or encoded as written, so names that differ only in case get different
    // identifiers.
    EXPECT_NE(id, Scanner::stableAudioID("B.wav"));
}

TEST_F(UserBackgroundAudioLibraryTest, FolderMustBePrivate) {
    const fs::path missing = temporary.path() / "missing";
    // A missing folder counts as an empty library, and scanning it must not create it. Creating it
    // is left to prepare().
    EXPECT_TRUE(Scanner::scan(missing).snapshot().audio.empty());
    EXPECT_FALSE(fs::exists(missing));

    ::chmod(folder().c_str(), 0755);
    EXPECT_EQ(failureOf(folder()), ProjectOperationFailure::Code::resourceUnavailable);
    // Scanning only refuses a folder with open permissions, while prepare() tightens them, after
    // which the same scan succeeds.
    UserBackgroundAudioLibraryDirectory::prepare(folder());
    EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_NO_THROW(Scanner::scan(folder()));

    const fs::path link = temporary.path() / "link";
    fs::create_directory_symlink(folder(), link);
    // The link points to a folder that has just been accepted, so the link itself is what both
    // calls refuse.
    EXPECT_EQ(failureOf(link), ProjectOperationFailure::Code::resourceUnavailable);
    EXPECT_THROW(UserBackgroundAudioLibraryDirectory::prepare(link), ProjectOperationFailure);
    EXPECT_THROW(UserBackgroundAudioLibraryDirectory::prepare("relative/path"),
                 ProjectOperationFailure);

    // The default folder is created with its parent, both private.
    support::setContainerRootOverrideForTesting(temporary.path() / "home");
    // The override has to be set before defaultDirectory() is called, and is cleared afterwards so
    // that other tests don't resolve paths inside this temporary folder.
    const fs::path created = UserBackgroundAudioLibraryDirectory::prepare(
        UserBackgroundAudioLibraryDirectory::defaultDirectory());
    support::setContainerRootOverrideForTesting(std::nullopt);
    EXPECT_EQ(created.filename(), "Background Audio");
    EXPECT_EQ(fs::status(created).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(created.parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
}

TEST_F(UserBackgroundAudioLibraryTest, EntryAndTrackLimits) {
    // Files that aren't audio still count as entries. These 512 reach the limit, the hidden file
    // is not counted, and the folder added below is number 513.
    for (int index = 0; index < 512; ++index) {
        writeText(folder() / ("item-" + std::to_string(index) + ".txt"), "x");
    }
    writeText(folder() / ".hidden", "x");
    EXPECT_NO_THROW(Scanner::scan(folder()));
    fs::create_directory(folder() / "one-more");
    EXPECT_EQ(failureOf(folder()), ProjectOperationFailure::Code::operationLimitExceeded);

    // The folder is over the entry limit by now, so it is rebuilt. The new one needs its mode set
    // again, or the scan would fail on permissions first.
    fs::remove_all(folder());
    fs::create_directory(folder());
    ::chmod(folder().c_str(), 0700);
    for (int index = 0; index < 128; ++index) {
        // 80 samples last 10 ms, long enough to be listed and small enough to write many of them.
        writeWAV(folder() / ("track-" + std::to_string(index) + ".wav"), 80);
    }
    EXPECT_EQ(Scanner::scan(folder()).snapshot().audio.size(), 128u);
    // 129 entries are far below the limit of 512, so only the track limit can cause this failure.
    writeWAV(folder() / "track-128.wav", 80);
    try {
        FileUserBackgroundAudioLibrary(folder()).loadUserBackgroundAudioLibrary({});
        ADD_FAILURE() << "a 129th track must fail";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::operationLimitExceeded);
        EXPECT_EQ(failure.suggestedAction,
                  "Keep no more than 512 visible items and 128 audio tracks.");
    }
}

TEST(UserBackgroundAudioLibraryContractTest, SummaryRules) {
    namespace Contract = scene::UserBackgroundAudioLibraryContract;
    // The size is 2^31 bytes, the largest accepted value; the last broken case below adds one byte
    // to it.
    const UserBackgroundAudioSummary valid{Scanner::stableAudioID("a.mp3"), "Title", 1.0,
                                           "public.mp3", 2'147'483'648};
    EXPECT_TRUE(Contract::isSafe(valid));
    // Each change breaks one rule. The first identifier has the right length but capital letters
    // after the prefix, and the second is one character short.
    std::vector<std::function<void(UserBackgroundAudioSummary&)>> breaks{
        [](auto& s) { s.id = "user_audio_" + std::string(40, 'A'); },
        [](auto& s) { s.id.pop_back(); },
        [](auto& s) { s.title = ""; },
        [](auto& s) { s.title = std::string(161, 'x'); },
        [](auto& s) { s.title = "a\nb"; },
        [](auto& s) { s.durationSeconds = 0.0005; },
        [](auto& s) { s.contentTypeIdentifier = "public mp3"; },
        [](auto& s) { s.byteCount = 0; },
        [](auto& s) { s.byteCount = 2'147'483'649; },
    };
    for (std::size_t index = 0; index < breaks.size(); ++index) {
        UserBackgroundAudioSummary summary = valid;
        breaks[index](summary);
        EXPECT_FALSE(Contract::isSafe(summary)) << "case " << index;
    }
    // Two valid summaries with the same identifier are refused together, while an empty library is
    // valid.
    EXPECT_THROW(Contract::validate({{valid, valid}}), ProjectOperationFailure);
    EXPECT_NO_THROW(Contract::validate({}));
    EXPECT_EQ(scene::decodeUserBackgroundAudioSummary(scene::toJSON(valid)), valid);
}

}  // namespace
}  // namespace mirel::catalog
