/*
 * Tests the bundled audio catalog from its data rules up to its provider. The contract tests start
 * from a valid in-memory snapshot and break one rule at a time. The scanner tests do the same to a
 * temporary copy of the shipped folder, where JSON records, digests, sizes and links are altered
 * before a scan. The last group puts a scan function behind the index and the index behind the
 * provider, to show that callers share one scan and how its failures come out. Helpers build the
 * valid starting points, so a refusal can be traced to the change made.
 */
#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogScanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <future>
#include <limits>
#include <sstream>
#include <thread>

#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogIndex.h"
#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogProvider.h"
#include "Mirel/Catalog/Music/ValidatedBundledBackgroundAudioIndex.h"
#include "Mirel/Scene/Audio/BackgroundAudioCatalogContractValidator.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "TestSupport/TestSupport.h"

namespace mirel::catalog {
namespace {

namespace fs = std::filesystem;
namespace Contract = scene::BackgroundAudioCatalogContractValidator;
using scene::BackgroundAudioCatalogSnapshot;
using scene::BackgroundAudioCategorySummary;
using scene::BackgroundAudioSummary;
using scene::ProjectOperationFailure;

// Goes two levels up from the fixtures folder: with fixtures at /r/tests/Fixtures this gives
// /r/Resources.
const fs::path kResources = fs::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources";

// Binary mode keeps the bytes exact, which matters because tracks are read and written back
// through this helper and must still match their digest. A file that can't be opened gives an
// empty string.
std::string readText(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The stream is a temporary, so it is flushed and closed when this statement ends and a scan on
// the next line reads the full new contents.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

TEST(BundledBackgroundAudioCatalogTest, TheShippedFolderPassesItsScanner) {
    const ValidatedBundledBackgroundAudioIndex index =
        BundledBackgroundAudioCatalogScanner::scan(kResources);
    const BackgroundAudioCatalogSnapshot& snapshot = index.snapshot();
    ASSERT_EQ(snapshot.categories.size(), 2u);
    // The name's string-table key travels with the English title.
    EXPECT_EQ(snapshot.categories[0], (BackgroundAudioCategorySummary{
                                          "calm", "Calm", 0, 2, "background_audio.category.calm"}));
    EXPECT_EQ(snapshot.categories[1].id, "upbeat");
    ASSERT_EQ(snapshot.audio.size(), 4u);
    // The snapshot and the descriptor lookup are two views of the same tracks, so every listed id
    // must resolve to an equal summary and to a real file.
    for (const BackgroundAudioSummary& track : snapshot.audio) {
        EXPECT_GE(track.durationSeconds, 30.0);
        EXPECT_LE(track.durationSeconds, 90.0);
        const auto descriptor = index.descriptor(track.id);
        ASSERT_TRUE(descriptor);
        EXPECT_EQ(descriptor->summary, track);
        EXPECT_TRUE(fs::is_regular_file(descriptor->sourceURL));
        EXPECT_EQ(descriptor->sourceURL.extension(), ".mp3");
    }
    // Tracks are grouped by category and their display order restarts in each one: two calm tracks
    // take positions 0 and 1, so position 2 is the first upbeat track, with order 0.
    EXPECT_EQ(snapshot.audio[0].id, "calm-morning-light");
    EXPECT_EQ(snapshot.audio[2].categoryID, "upbeat");
    EXPECT_EQ(snapshot.audio[2].displayOrder, 0);
}

// --- Contract ---

BackgroundAudioSummary track(std::string id, std::string category, std::int64_t order) {
    // Title and duration are fixed at valid values, so a caller varies only the fields that the
    // snapshot rules tie together.
    return {std::move(id), std::move(category), "Track", order, 30.0};
}

// The baseline for the broken cases. Its parts must agree: "calm" declares 2 tracks and has orders
// 0 and 1, "upbeat" declares 1 and has order 0. If this stopped being valid, the refusals below
// would prove nothing.
BackgroundAudioCatalogSnapshot twoCategories() {
    return {{{"calm", "Calm", 0, 2, ""}, {"upbeat", "Upbeat", 1, 1, ""}},
            {track("a", "calm", 0), track("b", "calm", 1), track("c", "upbeat", 0)}};
}

// Turns the validator's exception into a bool and checks on the way that every refusal carries the
// same code and message. Another exception type is not caught and fails the test.
bool accepts(const BackgroundAudioCatalogSnapshot& snapshot) {
    try {
        Contract::validate(snapshot);
        return true;
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::resourceIntegrityFailed);
        EXPECT_EQ(failure.message, "The bundled audio catalog could not be loaded.");
        return false;
    }
}

TEST(BackgroundAudioCatalogContractTest, IdentifiersTitlesAndTracks) {
    // The length limit is inclusive: 200 characters pass and 201 do not.
    EXPECT_TRUE(Contract::isSafeID(std::string(200, 'a')));
    EXPECT_FALSE(Contract::isSafeID(std::string(201, 'a')));
    EXPECT_TRUE(Contract::isSafeID("a-b_c.9"));
    EXPECT_TRUE(
        Contract::isSafeID("\xC3\xA9t\xC3\xA9"));  // lower-case letters outside Latin-1 ASCII
    // The last entry ends in the first byte of a two-byte UTF-8 sequence, so malformed text is
    // refused as well as empty text, capitals, spaces and slashes.
    for (const char* refused : {"", "Abc", "a b", "a/b", "a\xC3"}) {
        EXPECT_FALSE(Contract::isSafeID(refused)) << refused;
    }
    EXPECT_TRUE(Contract::isSafeTitle(std::string(160, 'x')));
    EXPECT_FALSE(Contract::isSafeTitle(std::string(161, 'x')));
    EXPECT_FALSE(Contract::isSafeTitle("a\tb"));
    EXPECT_FALSE(Contract::isSafeTitle("a\nb"));
    std::string heavy;
    for (int index = 0; index < 160; ++index) {
        heavy += "\xF0\x9F\x98\x80";  // 4 bytes each: 640 bytes, passes
    }
    EXPECT_TRUE(Contract::isSafeTitle(heavy));
    // Each "e" with three combining accents counts as one character but takes 1 + 3 * 2 = 7 bytes.
    // The title therefore stays at the 160-character limit while reaching 1120 bytes, which a
    // character count alone would let through.
    std::string tooHeavy;
    for (int index = 0; index < 160; ++index) {
        tooHeavy += "e\xCC\x81\xCC\x81\xCC\x81";  // one character, 7 bytes
    }
    EXPECT_FALSE(Contract::isSafeTitle(tooHeavy));

    struct Case {
        double duration;
        std::int64_t order;
        bool safe;
    };
    // Both ranges include their ends: 0.001 to 86400 seconds and orders 0 to 127. NaN compares
    // false with any bound, so a check that only looks for values outside the range would accept
    // it.
    for (const Case& each : {Case{0.001, 0, true}, Case{86400, 127, true}, Case{0.0009, 0, false},
                             Case{86400.5, 0, false}, Case{std::nan(""), 0, false},
                             Case{std::numeric_limits<double>::infinity(), 0, false},
                             Case{30, 128, false}, Case{30, -1, false}}) {
        BackgroundAudioSummary summary = track("a", "calm", each.order);
        summary.durationSeconds = each.duration;
        EXPECT_EQ(Contract::isSafe(summary), each.safe) << each.duration << " " << each.order;
    }
}

TEST(BackgroundAudioCatalogContractTest, SnapshotRules) {
    EXPECT_TRUE(accepts(twoCategories()));
    BackgroundAudioCatalogSnapshot reordered = twoCategories();
    // Only the array positions change; the display orders still form 0 and 1. The contract accepts
    // categories in any array order, and sorting is left to the scanner.
    std::swap(reordered.categories[0], reordered.categories[1]);
    EXPECT_TRUE(accepts(reordered));

    // Each entry makes one change to the valid snapshot. For example, display orders 0 and 2 leave
    // a gap, 0 and 0 collide, and an audioCount of 3 disagrees with the two calm tracks.
    std::vector<std::function<void(BackgroundAudioCatalogSnapshot&)>> breaks{
        [](auto& s) { s.categories.clear(); },
        [](auto& s) { s.audio.clear(); },
        [](auto& s) { s.categories[1].displayOrder = 2; },
        [](auto& s) { s.categories[1].displayOrder = 0; },
        [](auto& s) { s.categories[0].audioCount = 3; },
        [](auto& s) { s.audio[1].displayOrder = 0; },
        [](auto& s) { s.audio[2].categoryID = "missing"; },
        [](auto& s) { s.audio[2].id = "a"; },
        [](auto& s) { s.categories[1].id = "calm"; },
        [](auto& s) { s.categories[0].title = ""; },
    };
    for (std::size_t index = 0; index < breaks.size(); ++index) {
        // A fresh baseline for each case; reusing one would let an earlier change cause the later
        // refusals.
        BackgroundAudioCatalogSnapshot snapshot = twoCategories();
        breaks[index](snapshot);
        EXPECT_FALSE(accepts(snapshot)) << "case " << index;
    }

    // A category and a track may share an identifier.
    BackgroundAudioCatalogSnapshot shared = twoCategories();
    // Identifiers must be unique among categories and among tracks, but the two sets are separate,
    // so a track may be called "upbeat" next to the category of that name.
    shared.audio[2].id = "upbeat";
    EXPECT_TRUE(accepts(shared));

    // 16 categories and 128 tracks are the limits.
    BackgroundAudioCatalogSnapshot largest;
    // Builds 16 categories of 8 tracks, 16 * 8 = 128, so both limits are met exactly at once.
    // Track orders restart at 0 in each category.
    for (int category = 0; category < 16; ++category) {
        const std::string id = "c" + std::to_string(category);
        largest.categories.push_back({id, "Title", category, 8, ""});
        for (int order = 0; order < 8; ++order) {
            largest.audio.push_back(track(id + "-" + std::to_string(order), id, order));
        }
    }
    EXPECT_TRUE(accepts(largest));
    BackgroundAudioCatalogSnapshot tooManyTracks = largest;
    // The declared count rises to 9 and the added track takes the next order, 8, so the category
    // stays consistent and only the total of 129 is left to refuse.
    tooManyTracks.categories[0].audioCount = 9;
    tooManyTracks.audio.push_back(track("extra", "c0", 8));
    EXPECT_FALSE(accepts(tooManyTracks));
    BackgroundAudioCatalogSnapshot tooManyCategories = largest;
    tooManyCategories.categories.push_back({"c16", "Title", 16, 1, ""});
    tooManyCategories.audio.push_back(track("x", "c16", 0));
    EXPECT_FALSE(accepts(tooManyCategories));
}

TEST(BackgroundAudioCatalogContractTest, SummariesRoundTripThroughJSON) {
    const BackgroundAudioSummary summary{"a", "calm", "Track", 3, 31.5};
    // Equality covers the whole summary, so a field dropped or altered by either the encoder or
    // the decoder shows up here.
    EXPECT_EQ(scene::decodeBackgroundAudioSummary(scene::toJSON(summary)), summary);
    for (const BackgroundAudioCategorySummary& category :
         {BackgroundAudioCategorySummary{"calm", "Calm", 0, 2, ""},
          BackgroundAudioCategorySummary{"calm", "Calm", 0, 2, "background_audio.category.calm"}})
        EXPECT_EQ(scene::decodeBackgroundAudioCategorySummary(scene::toJSON(category)), category);
}

// --- Scanner ---

// A resources folder holding a copy of the shipped catalog.
class CatalogCopy : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so edits never reach the shipped
    // folder or another test. The body runs after the members are built, so the temporary folder
    // already exists although it is declared further down.
    CatalogCopy() { fs::copy(kResources / "BackgroundAudio", root(), fs::copy_options::recursive); }
    // The scanner takes the folder above this one and looks for "BackgroundAudio" itself, which is
    // why scans() passes temporary.path() and not root().
    fs::path root() const { return temporary.path() / "BackgroundAudio"; }
    // Changes only the first match, so the search text must be long enough to pick the right
    // record. The assertion catches a shipped file whose wording has changed, where the edit would
    // otherwise do nothing. It leaves only this helper: the calling test is marked failed but
    // carries on.
    void replace(const std::string& file, const std::string& from, const std::string& to) {
        std::string text = readText(root() / file);
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        writeText(root() / file, text);
    }
    // Any standard exception counts as a refusal and its reason is lost. Tests that need to know
    // the cause therefore restore the files and expect a successful scan afterwards.
    bool scans() const {
        try {
            BundledBackgroundAudioCatalogScanner::scan(temporary.path());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    mirel::testing::TemporaryDirectory temporary;
};

TEST_F(CatalogCopy, TheCopyScansAndOrdersByDisplayOrder) {
    // With the display orders swapped, "upbeat" and its tracks come first, whatever the file order.
    replace("catalog.json", "\"Calm\",\n      \"displayOrder\": 0",
            "\"Calm\",\n      \"displayOrder\": 1");
    // After the first edit both categories have order 1, which is not a valid catalog, so the scan
    // has to wait until both edits are in place.
    replace("catalog.json", "\"Upbeat\",\n      \"displayOrder\": 1",
            "\"Upbeat\",\n      \"displayOrder\": 0");
    const ValidatedBundledBackgroundAudioIndex index =
        BundledBackgroundAudioCatalogScanner::scan(temporary.path());
    ASSERT_EQ(index.snapshot().categories[0].id, "upbeat");
    EXPECT_EQ(index.snapshot().categories[0].title, "Upbeat");
    // Category order decides first and track order within the category second, so both upbeat
    // tracks move ahead of the calm ones.
    const std::vector<std::string> order{"upbeat-launch-day", "upbeat-bright-screens",
                                         "calm-morning-light", "calm-still-water"};
    for (std::size_t position = 0; position < order.size(); ++position) {
        EXPECT_EQ(index.snapshot().audio[position].id, order[position]);
    }
    EXPECT_EQ(index.descriptor("calm-morning-light")->sourceURL.parent_path().filename(), "calm");
    // An unknown identifier gives an empty result and does not throw.
    EXPECT_FALSE(index.descriptor("missing"));
}

TEST_F(CatalogCopy, RefusesBrokenRecords) {
    struct Edit {
        const char* file;
        const char* from;
        const char* to;
    };
    // Every row must break the catalog by itself. Some are subtle: a runtimeDependency of 0 must
    // not pass for false, and the path with ".." is refused although it leads to the right file.
    // The byteCount row puts a digit in front of the recorded number, so 576 would become 1576.
    const Edit edits[] = {
        {"catalog.json", "\"schemaVersion\": 1", "\"schemaVersion\": 2"},
        {"license.json", "\"schemaVersion\": 1", "\"schemaVersion\": 2"},
        {"provenance.json", "\"schemaVersion\": 1", "\"schemaVersion\": 2"},
        {"license.json", "\"redistributable\"", "\"restricted\""},
        {"license.json", "\"tracks\"", "\"everything\""},
        {"license.json", "\"reference\": \"mirel-background-audio-rights-1\"",
         "\"reference\": \"other\""},
        {"provenance.json", "\"runtimeDependency\": false", "\"runtimeDependency\": true"},
        {"provenance.json", "\"runtimeDependency\": false", "\"runtimeDependency\": 0"},
        {"provenance.json", "\"org.mirel.tools.music\"", "\"org.other\""},
        {"provenance.json", "\"container\": \"mp3\"", "\"container\": \"aac\""},
        {"provenance.json", "\"trackCount\": 4", "\"trackCount\": 3"},
        {"provenance.json", "\"channelCount\": 2", "\"channelCount\": 1"},
        {"catalog.json", "\"displayOrder\": 1\n    }", "\"displayOrder\": 2\n    }"},
        {"catalog.json", "\"id\": \"upbeat\"", "\"id\": \"calm\""},
        {"catalog.json", "\"nameLocalizationKey\": \"background_audio.category.calm\"",
         "\"nameLocalizationKey\": \"\""},
        {"catalog.json", "\"displayName\": \"Still Water\",\n      \"displayOrder\": 1",
         "\"displayName\": \"Still Water\",\n      \"displayOrder\": 0"},
        {"catalog.json", "\"sampleRateHz\": 44100", "\"sampleRateHz\": 48000"},
        {"catalog.json", "\"bitRate\": 128000", "\"bitRate\": 192000"},
        {"catalog.json", "\"Tracks/calm/calm-morning-light.mp3\"",
         "\"Tracks/calm/calm-morning-light.MP3\""},
        {"catalog.json", "\"Tracks/calm/calm-morning-light.mp3\"",
         "\"Tracks//calm-morning-light.mp3\""},
        {"catalog.json", "\"Tracks/calm/calm-morning-light.mp3\"",
         "\"Tracks/calm/x/calm-morning-light.mp3\""},
        {"catalog.json", "\"Tracks/calm/calm-morning-light.mp3\"",
         "\"Tracks/upbeat/upbeat-launch-day.mp3\""},
        {"catalog.json", "\"Tracks/calm/calm-morning-light.mp3\"",
         "\"Tracks/calm/../calm/calm-morning-light.mp3\""},
        {"catalog.json", "\"categoryID\": \"calm\"", "\"categoryID\": \"Calm\""},
        {"catalog.json", "\"durationSeconds\": 36.0", "\"durationSeconds\": 0"},
        {"catalog.json", "\"byteCount\": ", "\"byteCount\": 1"},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(std::string(edit.file) + ": " + edit.to);
        // The copy is renewed before each edit. Otherwise the first broken record would stay in
        // place and every later scan would fail because of it.
        fs::remove_all(root());
        fs::copy(kResources / "BackgroundAudio", root(), fs::copy_options::recursive);
        replace(edit.file, edit.from, edit.to);
        EXPECT_FALSE(scans());
    }
}

TEST_F(CatalogCopy, DigestsMustBeLowerCaseAndMatch) {
    const std::string text = readText(root() / "catalog.json");
    // The search text is 11 characters long, so this is the position of the first digest
    // character.
    const std::size_t at = text.find("\"sha256\": \"") + 11;
    std::string upper = text;
    std::size_t letter = at;
    // Upper-casing a digit changes nothing, so the loop moves on to the first hex letter. The
    // digest keeps its numeric value, which leaves the letter case as the only reason to refuse
    // it.
    while (!std::isalpha(static_cast<unsigned char>(upper[letter]))) {
        ++letter;
    }
    upper[letter] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[letter])));
    writeText(root() / "catalog.json", upper);
    EXPECT_FALSE(scans());
    std::string wrong = text;
    // Swaps the first character for a different valid one: "0" becomes "1" and anything else
    // becomes "0". The digest stays well formed and merely fails to match the file.
    wrong[at] = wrong[at] == '0' ? '1' : '0';
    writeText(root() / "catalog.json", wrong);
    EXPECT_FALSE(scans());
}

TEST_F(CatalogCopy, AnEmptyScopePasses) {
    std::string text = readText(root() / "license.json");
    const std::size_t open = text.find("\"scope\": [");
    // The length runs from the start of the key through the closing bracket. For "scope": ["a"]
    // the bracket is at offset 13, so 13 + 1 = 14 characters are replaced.
    text.replace(open, text.find(']', open) - open + 1, "\"scope\": []");
    writeText(root() / "license.json", text);
    EXPECT_TRUE(scans());
}

TEST_F(CatalogCopy, JSONSizeLimits) {
    const std::string text = readText(root() / "catalog.json");
    // Trailing spaces are legal JSON, so padding changes only the size: 1048576 bytes (1 MiB) pass
    // and one more is refused. The shipped text must be shorter than the target, or the unsigned
    // subtraction would wrap round.
    writeText(root() / "catalog.json", text + std::string(1048576 - text.size(), ' '));
    EXPECT_TRUE(scans());
    writeText(root() / "catalog.json", text + std::string(1048577 - text.size(), ' '));
    EXPECT_FALSE(scans());
    writeText(root() / "catalog.json", "");
    EXPECT_FALSE(scans());
}

TEST_F(CatalogCopy, RefusesLinksAndAlteredFiles) {
    {
        SCOPED_TRACE("JSON file that is a link");
        // The link leads to the unchanged file, so its content can't be the reason for the
        // refusal. The successful scan after the file is put back confirms that.
        fs::rename(root() / "license.json", temporary.path() / "license.json");
        fs::create_symlink(temporary.path() / "license.json", root() / "license.json");
        EXPECT_FALSE(scans());
        fs::remove(root() / "license.json");
        fs::rename(temporary.path() / "license.json", root() / "license.json");
        EXPECT_TRUE(scans());
    }
    const fs::path track = root() / "Tracks/calm/calm-morning-light.mp3";
    {
        SCOPED_TRACE("track file one byte longer");
        const std::string bytes = readText(track);
        // The extra byte makes the file disagree with both the size and the digest recorded in the
        // catalog. The original bytes are written back so that the next block starts from a valid
        // copy.
        writeText(track, bytes + "x");
        EXPECT_FALSE(scans());
        writeText(track, bytes);
    }
    {
        SCOPED_TRACE("track file that is a link");
        fs::rename(track, temporary.path() / "moved.mp3");
        fs::create_symlink(temporary.path() / "moved.mp3", track);
        EXPECT_FALSE(scans());
        fs::remove(track);
        fs::rename(temporary.path() / "moved.mp3", track);
    }
    {
        SCOPED_TRACE("category folder that links outside");
        // Here the track is still a regular file and only a folder on the way to it is a link, so
        // checking the last path component alone would miss this case.
        fs::rename(root() / "Tracks/calm", temporary.path() / "calm");
        fs::create_directory_symlink(temporary.path() / "calm", root() / "Tracks/calm");
        EXPECT_FALSE(scans());
        // Removes the link itself and not the folder it points to, which is then moved back.
        fs::remove(root() / "Tracks/calm");
        fs::rename(temporary.path() / "calm", root() / "Tracks/calm");
        EXPECT_TRUE(scans());
    }
    {
        SCOPED_TRACE("catalog folder that is a link");
        // A second resources folder whose catalog entry links to the valid copy, so the link is
        // the only difference from a folder that scans.
        mirel::testing::TemporaryDirectory other;
        fs::create_directory_symlink(root(), other.path() / "BackgroundAudio");
        EXPECT_THROW(BundledBackgroundAudioCatalogScanner::scan(other.path()), std::exception);
        EXPECT_THROW(BundledBackgroundAudioCatalogScanner::scan(other.path() / "missing"),
                     std::exception);
    }
}

// --- Index and provider ---

ValidatedBundledBackgroundAudioIndex smallIndex() {
    // Builds an index directly from its records, without a scan, so the tests below need no files
    // on disk.
    return ValidatedBundledBackgroundAudioIndex(
        {{"calm", "Calm", 0, 1, ""}}, {{track("a", "calm", 0), fs::path("/nowhere/a.mp3")}});
}

TEST(BundledBackgroundAudioCatalogIndexTest, ConcurrentCallersShareOneScan) {
    std::atomic<int> scans{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The scan blocks until the promise is set, which holds it open while the callers arrive. The
    // captured objects are declared before the index and the futures after it, so the callers are
    // finished before the index goes away, and the index before the objects its scan refers to.
    BundledBackgroundAudioCatalogIndex index([&] {
        ++scans;
        released.wait();
        return smallIndex();
    });
    auto first = std::async(std::launch::async, [&] { return index.validatedIndex({}); });
    auto second = std::async(std::launch::async, [&] { return index.validatedIndex({}); });
    std::stop_source cancelled;
    auto third =
        std::async(std::launch::async, [&] { return index.validatedIndex(cancelled.get_token()); });
    // The third caller must give up while the scan is still held. The order matters: the promise
    // is set only after third.get() returns, so a wait that ignored the stop request would hang
    // the test here.
    cancelled.request_stop();
    EXPECT_ANY_THROW(third.get());
    release.set_value();
    // One caller's cancellation must not spoil the scan for the others: both remaining callers get
    // the same result.
    EXPECT_EQ(first.get(), second.get());
    // A call made after the scan has finished is answered from the stored result, so the counter
    // stays at 1.
    EXPECT_EQ(index.validatedIndex({})->snapshot().audio.size(), 1u);
    EXPECT_EQ(scans.load(), 1);
}

TEST(BundledBackgroundAudioCatalogIndexTest, AFailedScanIsKeptAndProviderMapsFailures) {
    std::atomic<int> scans{0};
    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void.
    BundledBackgroundAudioCatalogIndex index([&]() -> ValidatedBundledBackgroundAudioIndex {
        ++scans;
        throw BundledBackgroundAudioCatalogValidationError();
    });
    const BundledBackgroundAudioCatalogProvider provider(index);
    // The capital letter breaks the identifier rules, so the provider answers with an empty result
    // before asking the index. The counter at 0 shows that no scan was started.
    EXPECT_FALSE(provider.loadDescriptor("Upper", {}));
    EXPECT_EQ(scans.load(), 0);
    // The second attempt must report the same failure without scanning again, so the counter ends
    // at 1. A failed scan is not retried for the life of this index.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            provider.loadCatalog({});
            ADD_FAILURE() << "the scan failure must reach the caller";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectOperationFailure::Code::resourceIntegrityFailed);
            EXPECT_EQ(failure.suggestedAction, "Reinstall Mirel or import an audio file.");
        }
    }
    EXPECT_EQ(scans.load(), 1);

    std::stop_source stop;
    // The stop is requested before the call, and the index already holds a failure. Cancellation
    // takes precedence: the caller sees cancelled and not resourceIntegrityFailed.
    stop.request_stop();
    try {
        provider.loadCatalog(stop.get_token());
        ADD_FAILURE() << "a cancelled caller must fail";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::cancelled);
    }
}

TEST(BundledBackgroundAudioCatalogIndexTest, ProviderFindsShippedTracks) {
    BundledBackgroundAudioCatalogIndex index(kResources);
    const BundledBackgroundAudioCatalogProvider provider(index);
    EXPECT_EQ(provider.loadCatalog({}).audio.size(), 4u);
    const auto descriptor = provider.loadDescriptor("upbeat-launch-day", {});
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->summary.title, "Launch Day");
    // This identifier is well formed but not listed, so the empty result comes from the lookup in
    // a valid catalog and not from the identifier check.
    EXPECT_FALSE(provider.loadDescriptor("not-in-catalog", {}));
}

}  // namespace
}  // namespace mirel::catalog
