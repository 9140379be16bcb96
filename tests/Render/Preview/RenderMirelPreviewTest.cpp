// Preview stills: request checks, the receipted cache with its atomic request folders, replay,
// refusal of reused identifiers and unsafe folders, cancellation and lost stills.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Preview/MirelPreviewRenderer.h"
#include "Mirel/Render/Preview/RenderMirelPreviewUseCase.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Render/Preview/PreviewFakes.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

using Code = scene::ProjectOperationFailure::Code;
namespace fs = std::filesystem;

// The project ID and revision match those in `request()`, as the fake snapshots refuse others. The
// duration of 6 seconds is the upper limit for still times in the tests below.
scene::SceneDocument previewDocument() {
    scene::SceneDocument document;
    document.projectID = "project_preview";
    document.revision = 7;
    document.canvas.duration = 6;
    document.canvas.colorSpace = "sRGB";
    return document;
}

class PreviewStills : public ::testing::Test {
protected:
    RenderMirelPreviewRequest request(std::vector<double> times = {0, 3},
                                      std::string requestID = "preview-1") const {
        return {"project_preview", 7, std::move(requestID), std::move(times), 96, 64};
    }

    // Returns nothing when the request succeeds. Exceptions of other types are not caught here, so
    // they fail the test instead of passing for a code.
    std::optional<Code> failureCode(const RenderMirelPreviewRequest& r) {
        try {
            useCase.execute(r, {});
        } catch (const scene::ProjectOperationFailure& failure) {
            return failure.code;
        }
        return std::nullopt;
    }

    fs::path requestFolder(const std::string& requestID = "preview-1") const {
        return root / "project_preview" / requestID;
    }

    // Lists names only, so a staging folder left beside the finished one shows up as an extra
    // entry. The iterator throws when the project folder does not exist, so an empty list means
    // the folder is there with nothing in it.
    std::vector<fs::path> projectEntries() const {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(root / "project_preview")) {
            entries.push_back(entry.path().filename());
        }
        return entries;
    }

    // The order of these members matters: `root` is built from `directory`, the renderer needs
    // `root` and `frames`, and the use case needs `snapshots` and the renderer. Destruction runs
    // the other way, so the folder is removed last.
    mirel::testing::TemporaryDirectory directory;
    fs::path root = directory.path() / "Previews" / "WorkspaceExport" / "library";
    testing::FakeFrames frames;
    testing::FakeSnapshots snapshots{previewDocument()};
    MirelPreviewRenderer renderer{root, frames};
    RenderMirelPreviewUseCase useCase{snapshots, renderer};
};

TEST_F(PreviewStills, RendersStillsWithAReceiptAndReplaysTheSameRequest) {
    const RenderMirelPreviewResult result = useCase.execute(request(), {});
    EXPECT_EQ(result.projectID, "project_preview");
    EXPECT_EQ(result.revision, 7);
    ASSERT_EQ(result.frames.size(), 2u);
    // File numbers start at 1 and have three digits, so index 1 is `frame-002.png`.
    EXPECT_EQ(result.frames[1].outputURI,
              RenderFileURL::fromPath(requestFolder() / "frame-002.png"));
    EXPECT_EQ(result.frames[1].timeSeconds, 3);
    EXPECT_EQ(result.frames[1].mimeType, "image/png");
    EXPECT_TRUE(fs::is_regular_file(requestFolder() / "frame-001.png"));
    // The request folder, the library root and the `Previews` folder two levels above it must each
    // be open to the owner alone.
    for (const fs::path& folder : {requestFolder(), root, root.parent_path().parent_path()}) {
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all)
            << folder;
    }
    EXPECT_EQ(projectEntries(), (std::vector<fs::path>{"preview-1"})) << "no staging left";

    const auto receipt = scene::LosslessJSONValueCodec::decode(
        support::readFileSafely(requestFolder() / "receipt.json", requestFolder(), 1 << 20));
    const scene::JSONRecordReader reader(receipt);
    // The fingerprint is worked out again from a separately built equal request, so it must depend
    // on the request's content only.
    EXPECT_EQ(reader.string("fingerprint"), MirelPreviewRenderer::requestFingerprint(request()));
    EXPECT_EQ(RenderMirelPreviewResult::fromJSON(reader.value("result")), result);

    EXPECT_EQ(useCase.execute(request(), {}), result);
    // Both frames come from the first run; the second answers from the receipt and the stored
    // stills.
    EXPECT_EQ(frames.frames, 2) << "a replay renders nothing";
    EXPECT_EQ(projectEntries(), (std::vector<fs::path>{"preview-1"}));
}

TEST_F(PreviewStills, SameIdentifierWithOtherInputIsRefused) {
    useCase.execute(request(), {});
    auto moreTimes = request({0, 3, 4});
    auto otherSize = request();
    // 128 is a permitted width, so the refusal comes from the reused identifier and not from the
    // size check.
    otherSize.width = 128;
    EXPECT_EQ(failureCode(moreTimes), Code::requestIDReused);
    EXPECT_EQ(failureCode(otherSize), Code::requestIDReused);
}

TEST_F(PreviewStills, RequestBoundsAreCheckedBeforeAndTimesAfterTheSnapshot) {
    struct Case {
        std::vector<double> times;
        std::int64_t width;
        std::int64_t height;
        std::optional<Code> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The accepted rows sit on the limits: times 0 and 6, sides of 64 and 2048, and eight times
    // with a repeated value. Negative zero counts as zero. Each refused row breaks one rule by a
    // small step, such as a ninth time, 6.001 seconds or a side of 63.
    const std::vector<Case> cases = {
        {{0, 6}, 64, 2048, std::nullopt},
        {{-0.0}, 2048, 64, std::nullopt},
        {{0, 1, 2, 3, 4, 5, 6, 6}, 64, 64, std::nullopt},
        {{0, 1, 2, 3, 4, 5, 6, 6, 6}, 64, 64, Code::invalidOperation},
        {{}, 64, 64, Code::invalidOperation},
        {{-0.001}, 64, 64, Code::invalidOperation},
        {{6.001}, 64, 64, Code::invalidOperation},
        {{nan}, 64, 64, Code::invalidOperation},
        {{inf}, 64, 64, Code::invalidOperation},
        {{0}, 63, 64, Code::invalidOperation},
        {{0}, 64, 2049, Code::invalidOperation},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each row has its own identifier, otherwise a later row would be refused as a reuse of an
        // earlier one.
        auto r = request(c.times, "bounds-" + std::to_string(index++));
        r.width = c.width;
        r.height = c.height;
        EXPECT_EQ(failureCode(r), c.expected) << index;
    }

    // 99 seconds lies beyond the duration, yet the missing project is what gets reported, so times
    // are compared with the duration only once the snapshot is read.
    auto missingProject = request({99});
    missingProject.projectID = "project_missing";
    EXPECT_EQ(failureCode(missingProject), Code::projectNotFound) << "times after the snapshot";
    const int reads = snapshots.reads;
    auto nine = missingProject;
    nine.timesSeconds.assign(9, 0);
    EXPECT_EQ(failureCode(nine), Code::invalidOperation);
    EXPECT_EQ(snapshots.reads, reads) << "counts are checked before the snapshot";

    auto stale = request();
    stale.expectedRevision = 6;
    EXPECT_EQ(failureCode(stale), Code::revisionConflict);
    auto negative = request();
    // A negative revision is treated as one that does not match, not as a malformed request.
    negative.expectedRevision = -1;
    EXPECT_EQ(failureCode(negative), Code::revisionConflict);
    auto badID = request();
    // Used as a folder name, this identifier would lead out of the project's folder.
    badID.requestID = "../escape";
    EXPECT_EQ(failureCode(badID), Code::invalidRequestID);
    // The three accepted rows rendered 2, 1 and 8 stills; the refused requests added none.
    EXPECT_EQ(frames.frames, 8 + 2 + 1);
}

// The link stands where the request folder would be. The request must fail before anything is
// written through it, which the empty target folder shows.
TEST_F(PreviewStills, ARequestFolderReplacedByALinkIsUnsafe) {
    fs::create_directories(root / "project_preview");
    fs::create_directories(directory.path() / "elsewhere");
    fs::create_directory_symlink(directory.path() / "elsewhere", requestFolder());
    EXPECT_EQ(failureCode(request()), Code::permissionDenied);
    EXPECT_TRUE(fs::is_empty(directory.path() / "elsewhere"));
}

TEST_F(PreviewStills, CancellingDuringTheThirdStillLeavesNothingBehind) {
    std::stop_source stop;
    frames.beforeFrame = [&](int frame) {
        // The hook gets the number of finished frames, so 2 means the third still is about to be
        // drawn. The fake session checks for a stop right after the hook, so that still is never
        // finished.
        if (frame == 2) {
            stop.request_stop();
        }
    };
    try {
        useCase.execute(request({0, 1, 2, 3}), stop.get_token());
        ADD_FAILURE() << "not cancelled";
    } catch (const scene::ProjectOperationFailure& failure) {
        // Cancellation leaves the use case as a project failure with its own code.
        EXPECT_EQ(failure.code, Code::cancelled);
    }
    EXPECT_TRUE(projectEntries().empty());
}

// Losing one still renders the whole request again, not just the missing picture: the count goes
// from 3 to 6, and from 6 to 9 once the receipt is gone. Each result equals the first.
TEST_F(PreviewStills, ALostStillOrReceiptIsRenderedAgain) {
    const auto first = useCase.execute(request({0, 1, 2}), {});
    fs::remove(requestFolder() / "frame-002.png");
    EXPECT_EQ(useCase.execute(request({0, 1, 2}), {}), first);
    EXPECT_EQ(frames.frames, 6);
    EXPECT_TRUE(fs::is_regular_file(requestFolder() / "frame-002.png"));

    fs::remove(requestFolder() / "receipt.json");
    EXPECT_EQ(useCase.execute(request({0, 1, 2}), {}), first);
    EXPECT_EQ(frames.frames, 9);
    EXPECT_TRUE(fs::is_regular_file(requestFolder() / "receipt.json"));
    EXPECT_EQ(projectEntries(), (std::vector<fs::path>{"preview-1"}));
}

TEST_F(PreviewStills, DamagedStoredStillsAreRefused) {
    // Opening the still with `trunc` and closing it leaves an empty file. Unlike a deleted still,
    // one that is present with other content is refused and not replaced.
    useCase.execute(request(), {});
    { std::ofstream(requestFolder() / "frame-001.png", std::ios::trunc); }
    EXPECT_EQ(failureCode(request()), Code::requestIDReused);
}

// Records with the older key can still be read, but writing uses the new key alone.
TEST(RenderMirelPreviewRecords, FrameReadsTheOlderFileURLKey) {
    const auto value = scene::LosslessJSONValueCodec::decode(
        R"({"timeSeconds":1.5,"fileURL":"file:///tmp/a/frame-001.png","width":64,"height":64,"mimeType":"image/png"})");
    const auto frame = MirelPreviewFrame::fromJSON(value);
    EXPECT_EQ(frame.outputURI, "file:///tmp/a/frame-001.png");
    const scene::JSONValue encoded = frame.toJSON();
    const scene::JSONRecordReader written(encoded);
    EXPECT_TRUE(written.optionalString("outputURI"));
    EXPECT_FALSE(written.optionalString("fileURL"));
}

TEST(RenderMirelPreviewRecords, DefaultRootIsBelowTheUserCaches) {
    mirel::testing::TemporaryDirectory home;
    support::setContainerRootOverrideForTesting(home.path());
    EXPECT_EQ(MirelPreviewRenderer::defaultOutputRoot("library-1"),
              home.path() / "cache/Mirel/Previews/WorkspaceExport/library-1");
    // The override outlives this test, so it is cleared before the temporary folder it names
    // disappears.
    support::setContainerRootOverrideForTesting(std::nullopt);
}

}  // namespace
}  // namespace mirel::render
