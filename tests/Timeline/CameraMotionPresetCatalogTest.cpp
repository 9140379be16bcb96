/*
 * Checks the shipped camera motion presets, from the files on disk up to the provider that callers
 * use. The scanner cases damage a private copy of the MotionPresets folder and expect the scan to
 * refuse it as a whole. The provider cases put an index around a real scan or a hand-made loader,
 * then watch how often the loader runs and how failure and cancellation reach the caller. The
 * remaining cases call the scanner's small validity checks directly, or build definitions in
 * memory to pin down durations, JSON keys and equality.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Timeline/Presets/BundledCameraMotionPresetCatalogIndex.h"
#include "Mirel/Timeline/Presets/BundledCameraMotionPresetCatalogProvider.h"
#include "Mirel/Timeline/Presets/BundledCameraMotionPresetCatalogScanner.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetFailures.h"
#include "TestSupport/TestSupport.h"

namespace mirel::timeline {
namespace {

namespace fs = std::filesystem;
namespace Scanner = BundledCameraMotionPresetCatalogScanner;
using scene::ProjectOperationFailure;

// Two levels above the fixtures folder: fixtures at /r/tests/Fixtures give /r/Resources. The tests
// read this folder in place and write only to copies of it.
const fs::path kResources = fs::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources";

// Binary mode keeps the bytes as they are on disk, so a file that is read, edited and written back
// differs only where the test edited it.
std::string readText(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Replaces the first occurrence only, so `from` has to be specific enough to hit the intended
// entry first. Text that is not found fails the test: otherwise a reformatted JSON file would stay
// undamaged without anyone noticing why the scan still passes.
void replaceIn(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = readText(file);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    writeText(file, text);
}

// A private copy of the shipped folder that a case may damage.
class CatalogCopy {
public:
    // The temporary directory is a member and so exists before this body runs, which is why
    // folder() can already be used here. The copy keeps the name MotionPresets because scan() is
    // given the parent folder, as it is with the real resources.
    CatalogCopy() { fs::copy(kResources / "MotionPresets", folder(), fs::copy_options::recursive); }
    const fs::path& root() const { return temporary_.path(); }
    fs::path folder() const { return root() / "MotionPresets"; }

private:
    mirel::testing::TemporaryDirectory temporary_;
};

TEST(CameraMotionPresetCatalogTest, TheShippedFolderPassesItsScanner) {
    // The result must come in display order without gaps: entry 0 has order 0, entry 10 has order
    // 10. A preset added to the shipped folder changes the count of 11 here and in the other tests
    // that load the whole catalog.
    const auto resources = Scanner::scan(kResources);
    ASSERT_EQ(resources.size(), 11u);
    for (std::size_t index = 0; index < resources.size(); ++index) {
        const CameraMotionPresetDefinition& preset = resources[index].definition;
        EXPECT_EQ(preset.displayOrder, static_cast<std::int64_t>(index));
        EXPECT_TRUE(fs::is_regular_file(resources[index].previewURL));
        EXPECT_GE(preset.keyframes.size(), 2u);
        const CameraMotionPresetSummary summary = CameraMotionPresetSummary::from(preset);
        EXPECT_GT(summary.motionDuration, 1.0);
        EXPECT_LE(summary.insertionDuration, 120.0);
    }
    EXPECT_EQ(resources.front().definition.id, "orbit_left");
}

TEST(CameraMotionPresetCatalogTest, AnyDeviationMakesTheWholeCatalogUnusable) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> damage;
    };
    // Finds the first preview digest in the catalog. The text needs a variable of its own because
    // the match refers into it until the digest is copied out. The pattern expects one space after
    // the colon, as the shipped file is written.
    const auto firstDigest = [](const fs::path& folder) {
        const std::string text = readText(folder / "catalog.json");
        std::smatch match;
        std::regex_search(text, match, std::regex("\"previewSHA256\": \"([0-9a-f]{64})\""));
        return match[1].str();
    };
    const std::vector<Case> cases{
        {"hidden file in the catalog folder",
         [](const fs::path& f) { writeText(f / ".DS_Store", "x"); }},
        {"hidden file among the previews",
         [](const fs::path& f) { writeText(f / "Previews" / ".thumb", "x"); }},
        {"extra movie", [](const fs::path& f) { writeText(f / "Movies" / "extra.mp4", "x"); }},
        {"empty catalog", [](const fs::path& f) { writeText(f / "catalog.json", ""); }},
        {"catalog over 1 MiB",
         [](const fs::path& f) { writeText(f / "catalog.json", std::string(1048577, ' ')); }},
        {"digest in upper case",
         [&](const fs::path& f) {
             // Both files get the same new spelling, so they still agree with each other and the
             // digest still has the same value. The letter case is then the only thing left to
             // refuse.
             const std::string digest = firstDigest(f);
             std::string upper = digest;
             for (char& c : upper)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             replaceIn(f / "catalog.json", digest, upper);
             replaceIn(f / "provenance.json", digest, upper);
         }},
        {"changed preview bytes",
         [](const fs::path& f) {
             // One appended byte leaves a file whose size and digest both differ from the recorded
             // ones.
             std::ofstream(f / "Previews" / "push_in.png", std::ios::app) << "!";
         }},
        {"preview replaced by a link",
         [](const fs::path& f) {
             // The picture moves out of the catalog folder and a link to it takes its place.
             // Reading through the link gives the same bytes and digest, so the scan has to look
             // at the kind of file, not just at its content.
             fs::rename(f / "Previews" / "push_in.png", f.parent_path() / "push_in.png");
             fs::create_symlink(f.parent_path() / "push_in.png", f / "Previews" / "push_in.png");
         }},
        {"Movies is a link",
         [](const fs::path& f) {
             // The same for a whole folder: every movie is still reachable under its old path, yet
             // the folder itself is no longer a real one.
             fs::rename(f / "Movies", f.parent_path() / "Movies");
             fs::create_symlink(f.parent_path() / "Movies", f / "Movies");
         }},
        {"licence status changed",
         [](const fs::path& f) {
             replaceIn(f / "license.json", "\"redistributable\"", "\"internal-only-xx\"");
         }},
        {"licence scope missing a use",
         [](const fs::path& f) {
             // Overwriting the use instead of deleting it keeps the JSON well formed, so the
             // refusal comes from the missing use and not from parsing.
             replaceIn(f / "license.json", "\"exported-movies\"", "\"project-copies\"");
         }},
        {"display orders 0 to 9 and 11",
         [](const fs::path& f) {
             // The orders stay unique and ascending, but 10 is skipped. Checking only for
             // duplicates or for sorting would let this through.
             replaceIn(f / "catalog.json", "\"displayOrder\": 10", "\"displayOrder\": 11");
         }},
        {"keyframe of 0.004 s",
         [](const fs::path& f) {
             // Just under 1/240 s, about 0.00417, which KeyframeAndTimingRanges shows to be still
             // accepted.
             replaceIn(f / "catalog.json", "\"duration\": 1.0", "\"duration\": 0.004");
         }},
        {"preview path with two slashes",
         [](const fs::path& f) {
             // The file system would find the same picture under this path. It is changed in both
             // files so that they still agree and the spelling of the path alone is at fault.
             replaceIn(f / "catalog.json", "\"Previews/push_in.png\"", "\"Previews//push_in.png\"");
             replaceIn(f / "provenance.json", "\"Previews/push_in.png\"",
                       "\"Previews//push_in.png\"");
         }},
        {"conversion parsed archives at run time",
         [](const fs::path& f) {
             replaceIn(f / "provenance.json", "\"runtimePrivateArchiveParsing\": false",
                       "\"runtimePrivateArchiveParsing\": true");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh copy, so damage does not add up and a refusal belongs to the case
        // named in the trace.
        CatalogCopy copy;
        c.damage(copy.folder());
        EXPECT_ANY_THROW(Scanner::scan(copy.root()));
    }
    // The control: a copy without damage has to pass. If copying alone upset the scanner, every
    // case above would throw for the wrong reason.
    CatalogCopy untouched;
    EXPECT_EQ(Scanner::scan(untouched.root()).size(), 11u);
}

TEST(CameraMotionPresetCatalogTest, MotionLengthLimitCountsTheLeadIn) {
    // The first preset's first keyframe holds its whole motion; 119.7 s plus the 0.3 s lead-in
    // reaches 120 s exactly, 119.8 s goes past it.
    for (const auto& [duration, passes] : {std::pair{"119.7", true}, std::pair{"119.8", false}}) {
        SCOPED_TRACE(duration);
        CatalogCopy copy;
        // The duration is spliced in as text, so the catalog holds exactly the digits given. The
        // first match has to be the opening keyframe of the first preset for the sums above to
        // hold.
        replaceIn(copy.folder() / "catalog.json", "\"duration\": 3.0",
                  std::string("\"duration\": ") + duration);
        if (passes)
            EXPECT_NO_THROW(Scanner::scan(copy.root()));
        else
            EXPECT_THROW(Scanner::scan(copy.root()),
                         BundledCameraMotionPresetCatalogValidationError);
    }
}

TEST(CameraMotionPresetCatalogTest, PreviewsMustBeRecordedAtTheirFixedPixelSize) {
    // A 640 x 360 still recorded honestly (size, digest and pixel size) is still refused.
    CatalogCopy copy;
    const fs::path preview = copy.folder() / "Previews" / "push_in.png";
    // The old digest and size are the search text for the edits below, so they have to be taken
    // before the picture is overwritten.
    const std::string oldDigest = support::sha256HexOfFile(preview);
    const std::string oldSize = std::to_string(fs::file_size(preview));
    // Twice the recorded 320 x 180 in both directions. The aspect ratio stays the same, so only a
    // check of the exact size can refuse it.
    QImage large(640, 360, QImage::Format_RGB32);
    large.fill(Qt::darkGray);
    ASSERT_TRUE(large.save(QString::fromStdString(preview.string()), "PNG"));
    const std::string newDigest = support::sha256HexOfFile(preview);
    replaceIn(copy.folder() / "catalog.json", oldDigest, newDigest);
    std::string provenance = readText(copy.folder() / "provenance.json");
    // Path, byte count, digest and pixel size are matched as one run of text, so the four change
    // together and only in the entry of this preview.
    provenance = std::regex_replace(
        provenance,
        std::regex("\"path\": \"Previews/push_in.png\", \"byteCount\": " + oldSize +
                   ", \"sha256\": \"" + oldDigest +
                   "\", \"pixelWidth\": 320, \"pixelHeight\": 180"),
        "\"path\": \"Previews/push_in.png\", \"byteCount\": " +
            std::to_string(fs::file_size(preview)) + ", \"sha256\": \"" + newDigest +
            "\", \"pixelWidth\": 640, \"pixelHeight\": 360");
    writeText(copy.folder() / "provenance.json", provenance);
    EXPECT_THROW(Scanner::scan(copy.root()), BundledCameraMotionPresetCatalogValidationError);
}

TEST(CameraMotionPresetCatalogTest, KeyframeAndTimingRanges) {
    // The shortest accepted duration, 1/240 s. Below, one field at a time goes out of range and is
    // put back before the next, so each refusal comes from the field just changed.
    CameraMotionPresetKeyframe keyframe{
        1.0 / 240.0, {0, 0, 30}, {0, 0, 0}, 30, scene::SceneMotionTiming::linear()};
    EXPECT_TRUE(Scanner::isValidKeyframe(keyframe));
    keyframe.outgoingDuration = 0.004;
    EXPECT_FALSE(Scanner::isValidKeyframe(keyframe));
    keyframe.outgoingDuration = 1;
    keyframe.focusDistanceSceneUnits = 0.009;
    EXPECT_FALSE(Scanner::isValidKeyframe(keyframe));
    keyframe.focusDistanceSceneUnits = 1;
    keyframe.rigLocalPositionSceneUnits.y = std::nan("");
    EXPECT_FALSE(Scanner::isValidKeyframe(keyframe));

    // The control points' x values have to stay within 0 to 1, while y may overshoot, here as far
    // as -10 and 10. For springs, a first parameter of 0 is refused but a third of 0 is accepted.
    EXPECT_TRUE(Scanner::isValidTiming(scene::SceneMotionTiming::cubicBezier(0, -10, 1, 10)));
    EXPECT_FALSE(Scanner::isValidTiming(scene::SceneMotionTiming::cubicBezier(1.1, 0, 1, 1)));
    EXPECT_FALSE(Scanner::isValidTiming(scene::SceneMotionTiming::spring({0, 100, 10, 0})));
    EXPECT_TRUE(Scanner::isValidTiming(scene::SceneMotionTiming::spring({1, 100, 0, 0})));
    EXPECT_TRUE(Scanner::isValidTiming(scene::SceneMotionTiming::jumpCut()));

    // A component has to name a single entry of a folder: nothing empty, no dot names and neither
    // kind of slash. A dot inside a name is fine.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_FALSE(Scanner::isSafeComponent(bad)) << bad;
    EXPECT_TRUE(Scanner::isSafeComponent("push_in.keyframes"));
}

TEST(CameraMotionPresetCatalogTest, IndexScansOnceAndKeepsItsFailure) {
    int scans = 0;
    // The loader always throws. The index has to remember that outcome, so three loads run it
    // once, and each load has to report the integrity failure instead of the loader's own
    // runtime_error.
    BundledCameraMotionPresetCatalogIndex index(
        [&]() -> std::vector<BundledCameraMotionPresetResource> {
            ++scans;
            throw std::runtime_error("broken");
        });
    BundledCameraMotionPresetCatalogProvider provider(&index);
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            provider.loadCameraMotionPresetCatalog({});
            ADD_FAILURE() << "the catalog loaded";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure, CameraMotionPresetFailures::integrity());
        }
    }
    EXPECT_EQ(scans, 1);
}

TEST(CameraMotionPresetCatalogTest, ACancelledCallerLeavesTheScanToTheNext) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The loader blocks until the test releases it, which keeps the scan unfinished while the
    // first caller is cancelled. A caller that ran the scan on its own thread would hang here and
    // never notice the stop request.
    BundledCameraMotionPresetCatalogIndex index([released] {
        released.wait();
        return Scanner::scan(kResources);
    });
    BundledCameraMotionPresetCatalogProvider provider(&index);
    std::stop_source stop;
    std::thread canceller([&] {
        // The pause gives the main thread time to get into the load before the stop is requested.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.request_stop();
    });
    try {
        provider.loadCameraMotionPresetCatalog(stop.get_token());
        ADD_FAILURE() << "the cancelled caller got the catalog";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::cancelled);
    }
    canceller.join();
    // Released only after the first caller has given up; any earlier, the scan could finish and
    // hand that caller the catalog. The second load then has to be served by the scan already
    // under way, hence a scan count of 1.
    release.set_value();
    EXPECT_EQ(provider.loadCameraMotionPresetCatalog({}).presets.size(), 11u);
    EXPECT_EQ(index.scanCount(), 1);
}

TEST(CameraMotionPresetCatalogTest, PreviewsOfUnknownOrUnsafeIdentifiersAreNotInstalled) {
    BundledCameraMotionPresetCatalogIndex index{std::optional<fs::path>(kResources)};
    BundledCameraMotionPresetCatalogProvider provider(&index);
    const std::string png = provider.loadCameraMotionPresetPreview("push_in", {});
    // A PNG file starts with a byte that is not a letter, followed by the letters PNG, so the
    // comparison starts at index 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // A malformed name, a well-formed but unknown one and one that climbs out of the folder all
    // have to end in the same failure.
    for (const char* id : {"push in", "not_a_preset", "../catalog"}) {
        try {
            provider.loadCameraMotionPresetPreview(id, {});
            ADD_FAILURE() << id;
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure, CameraMotionPresetFailures::notInstalled()) << id;
        }
    }
}

// MARK: Records

CameraMotionPresetDefinition definitionWithDurations(std::vector<double> durations) {
    // The keyframes differ in nothing but their duration, so two of them compare equal exactly
    // when their durations do.
    CameraMotionPresetDefinition definition;
    definition.id = "sample";
    for (double duration : durations)
        definition.keyframes.push_back({duration,
                                        {1, 2, 3},
                                        {4, 5, 6},
                                        20,
                                        scene::SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1)});
    return definition;
}

TEST(CameraMotionPresetRecordsTest, SummaryDurationsLeaveOutTheLastKeyframe) {
    struct Case {
        std::vector<double> durations;
        double motion;
    };
    // The last keyframe only marks where the motion ends, so its duration is not counted: 1.5 +
    // 2.0 gives 3.5 and the 9.0 is ignored. A single keyframe has no motion at all and leaves just
    // the lead-in of 0.3 s.
    for (const Case& c : {Case{{1.5, 2.0, 9.0}, 3.5}, Case{{4.0}, 0.0}, Case{{1, 1, 2}, 2.0}}) {
        const auto summary = CameraMotionPresetSummary::from(definitionWithDurations(c.durations));
        EXPECT_DOUBLE_EQ(summary.motionDuration, c.motion);
        EXPECT_DOUBLE_EQ(summary.insertionDuration, c.motion + 0.3);
    }
}

TEST(CameraMotionPresetRecordsTest, JSONUsesTheCatalogKeysAndRoundTrips) {
    const CameraMotionPresetDefinition definition = definitionWithDurations({1, 2});
    const std::string text = scene::LosslessJSONValueCodec::encode(definition.toJSON());
    EXPECT_NE(text.find("\"cameraWorldPosition\""), std::string::npos);
    EXPECT_EQ(CameraMotionPresetDefinition::fromJSON(scene::LosslessJSONValueCodec::decode(text)),
              definition);

    // Written with the field names, a keyframe lacks "duration".
    const auto fieldNamed = scene::LosslessJSONValueCodec::decode(
        R"({"outgoingDuration": 1, "rigLocalPositionSceneUnits": {"x": 0, "y": 0, "z": 1},
            "rigEulerDegrees": {"x": 0, "y": 0, "z": 0}, "focusDistance": 1,
            "timing": {"kind": "linear"}})");
    EXPECT_ANY_THROW(CameraMotionPresetKeyframe::fromJSON(fieldNamed));

    // Equality depends on the order of the keyframes. The durations 1 and 2 differ, so the swap
    // really changes the definition.
    CameraMotionPresetDefinition reordered = definition;
    std::swap(reordered.keyframes[0], reordered.keyframes[1]);
    EXPECT_NE(reordered, definition);
}

}  // namespace
}  // namespace mirel::timeline
