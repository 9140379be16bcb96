// The export panel's preview still and its ProRes size sample, made from a real project by the
// offline renderer the exports use: the still is the export's first frame, and one frame of it
// encoded as ProRes predicts the size of the whole ProRes movie.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Mirel/Render/Movie/ProResFrameSizeSampler.h"
#include "Mirel/Render/Offline/RenderOutputEngine.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Output/RenderOutputSizeEstimator.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Render/Preview/MirelPreviewRenderer.h"
#include "Mirel/Render/Preview/RenderMirelPreviewUseCase.h"
#include "Mirel/Repository/Opening/LibraryProjectSnapshot.h"
#include "Render/EndToEnd/EndToEndTiming.h"
#include "Render/EndToEnd/ExportReadBack.h"
#include "Render/EndToEnd/RealProject.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

namespace fs = std::filesystem;
using testing::endToEnd::decodeImage;
using testing::endToEnd::kFrameCount;
using testing::endToEnd::kFrameRate;
using testing::endToEnd::RealBackground;
using testing::endToEnd::RealProject;

// The canvas, the still request, the exported frames and the size estimate all take this width and
// height. The tests compare pictures pixel for pixel and multiply by this area, so the sizes must
// stay equal everywhere, including in the request text in previewStill, which spells 160x120 by
// hand.
constexpr int kPreviewWidth = 160;
constexpr int kPreviewHeight = 120;

// The project package itself as the saved revision the preview renderer reads.
class PackageSnapshotReader final : public repository::LibraryProjectSnapshotReading {
public:
    explicit PackageSnapshotReader(RealProject& project) : project_(project) {}
    repository::LibraryProjectSnapshot readLibraryProjectSnapshot(
        const scene::OpenLibraryProjectRequest&, std::stop_token) override {
        // The request is ignored: whatever revision is asked for, the answer is the document as it
        // stands now, with the package as both project and content root.
        repository::LibraryProjectSnapshot snapshot;
        snapshot.project.document = project_.document();
        snapshot.project.projectURL = RenderFileURL::fromPath(project_.package());
        snapshot.contentRoot = project_.package();
        return snapshot;
    }

private:
    // Held by reference, so the project must outlive the reader; previewStill keeps the reader
    // local for the length of one call.
    RealProject& project_;
};

class PreviewStillMatchesExportTest : public ::testing::TestWithParam<RealBackground> {
protected:
    static void SetUpTestSuite() { testing::endToEnd::RealOfflineRenderer::loadFontsOnce(); }

    // The canvas lasts kFrameCount frames at kFrameRate, the same length that the size test hands
    // to the estimator. The project is built in the body because its canvas has to be filled in
    // first.
    PreviewStillMatchesExportTest() {
        RealProject::Canvas canvas;
        canvas.width = kPreviewWidth;
        canvas.height = kPreviewHeight;
        canvas.frameRate = kFrameRate;
        canvas.seconds = kFrameCount / kFrameRate;
        project = std::make_unique<RealProject>(folder.path(), canvas, GetParam());
        fs::create_directories(exports);
    }

    // The image sequence and the movie share these settings, so the two tests export the same
    // frames and differ only in the encoding.
    RenderFrameSettingsV2 frames() const {
        return {{kPreviewWidth, kPreviewHeight}, kFrameRate, 0.8, true, false};
    }

    // The tests open the destination straight after this call, so they rely on the output being
    // complete when the engine returns.
    void render(const RenderOutputDefinitionV2& output, const fs::path& destination) {
        renderer.engine().render(
            {"job_preview_match",
             project->document(),
             project->package(),
             project->package(),
             output,
             {RenderFileURL::fromPath(destination), false, RenderOutputRecoveryPolicy::none}},
            {}, {});
    }

    // The preview still of time 0, as the export panel asks for it.
    fs::path previewStill() {
        // The still goes through the same frame renderer as the engine's sessions, so a difference
        // between the two pictures comes from the preview path and not from a second set of
        // devices or resources. The project ID and revision are taken from the very document that
        // the reader hands back.
        PackageSnapshotReader snapshots(*project);
        MirelPreviewRenderer stills(folder.path() / "Previews", renderer.frames());
        RenderMirelPreviewUseCase previews(snapshots, stills);
        const scene::SceneDocument& document = project->document();
        const RenderMirelPreviewResult result =
            previews.execute({document.projectID,
                              document.revision,
                              "workspace_export_preview_r1_t0_a4x3_160x120",
                              {0},
                              kPreviewWidth,
                              kPreviewHeight},
                             {});
        EXPECT_EQ(result.frames.size(), 1u);
        const auto path = RenderFileURL::toPath(result.frames.front().outputURI);
        EXPECT_TRUE(path);
        // A URL that gives no path has already failed the expectation above; the empty path merely
        // lets the helper return.
        return path.value_or(fs::path());
    }

    bool transparent() const { return GetParam() == RealBackground::transparent; }

    // The order of these members matters: the folder is built first because the exports path is
    // derived from it, and it is destroyed last, after the renderer and the project that use files
    // inside it.
    mirel::testing::TemporaryDirectory folder;
    fs::path exports = folder.path() / "Exports";
    testing::endToEnd::RealOfflineRenderer renderer;
    std::unique_ptr<RealProject> project;
};

TEST_P(PreviewStillMatchesExportTest, ThePreviewStillIsTheExportsFirstFrame) {
    const auto preview = decodeImage(previewStill());
    const fs::path sequence = exports / "Frames";
    render({RenderImageSequenceDefinitionV2{frames(), RenderImageSequenceFormat::png}}, sequence);
    const auto first = decodeImage(sequence / testing::endToEnd::sequenceFrameName(0, "png"));
    // The last frame lies furthest along the camera's swing, which makes it the clearest contrast
    // to the first.
    const auto later =
        decodeImage(sequence / testing::endToEnd::sequenceFrameName(kFrameCount - 1, "png"));
    // Differing sizes end the test here, before buffers of unequal length are compared.
    ASSERT_EQ(preview.width, first.width);
    ASSERT_EQ(preview.height, first.height);
    // Alpha included: a transparent background stays transparent in the still.
    EXPECT_LT(testing::endToEnd::meanDifference(preview.rgba, first.rgba), 1.5);
    // This guards the check above: if every frame looked alike, a still taken at the wrong time
    // would pass unnoticed.
    EXPECT_GT(testing::endToEnd::meanDifference(preview.rgba, later.rgba), 3)
        << "the camera swings: another frame differs";
    // Pixels are four bytes each, so byte 3 is the alpha of the first pixel, a corner that shows
    // background only.
    const std::uint8_t cornerAlpha = preview.rgba[3];
    EXPECT_EQ(cornerAlpha == 0, transparent());
}

TEST_P(PreviewStillMatchesExportTest, OneProResFramePredictsTheMoviesSize) {
    const fs::path still = previewStill();
    // These settings must describe the same movie as the definition rendered below, otherwise the
    // prediction and the file would concern different outputs.
    RenderSceneOutputSettings settings;
    settings.width = kPreviewWidth;
    settings.height = kPreviewHeight;
    settings.frameRate = kFrameRate;
    settings.movieCodec = RenderMovieCodec::proRes4444;
    settings.movieContainer = RenderMovieContainer::mov;
    const auto colorSpace = finalOutputColorSpace(project->document().canvas.colorSpace);
    const std::optional<double> bytesPerPixel =
        ProResFrameSizeSampler::bytesPerPixel(still, colorSpace, settings, transparent());
    ASSERT_TRUE(bytesPerPixel);

    const fs::path movie = exports / "Movie.mov";
    render({RenderMovieDefinitionV2{frames(), RenderMovieCodec::proRes4444,
                                    RenderMovieContainer::mov}},
           movie);
    const double actual = static_cast<double>(fs::file_size(movie));
    // The sample is a rate per pixel, scaled up by area and frame count: at 2 bytes per pixel, one
    // frame of 160 by 120 would count 38400 bytes.
    const double measured = *bytesPerPixel * kPreviewWidth * kPreviewHeight * kFrameCount;
    const double fixed = static_cast<double>(*RenderOutputSizeEstimator::estimatedByteCount(
        RenderOutputKind::movie, settings, kFrameCount / kFrameRate, transparent()));
    // The larger of the two ratios treats over- and underestimates alike: twice the real size and
    // half of it both give 2, and a perfect estimate gives 1.
    const auto error = [actual](double estimate) {
        return std::max(estimate / actual, actual / estimate);
    };
    EXPECT_LT(error(measured), 1.5) << "measured " << measured << ", written " << actual;
    EXPECT_LE(error(measured), error(fixed)) << "the fixed factor gives " << fixed;
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, PreviewStillMatchesExportTest,
                         ::testing::Values(RealBackground::gradient, RealBackground::transparent),
                         [](const auto& info) {
                             // Every value but transparent is named Gradient, so a further
                             // background in the list needs a name of its own here; gtest requires
                             // the names to be unique.
                             return info.param == RealBackground::transparent
                                        ? std::string("Transparent")
                                        : std::string("Gradient");
                         });

}  // namespace
}  // namespace mirel::render
