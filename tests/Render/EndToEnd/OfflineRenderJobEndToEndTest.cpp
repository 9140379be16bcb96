/*
 * Runs one movie job from submission to its final status and checks the reported summary against
 * the file on disk. The audio project supplies the document and its package, the environment's
 * snapshots hand them to the coordinator, and the coordinator's worker drives the real engine with
 * the moving-square frames. The snapshots have to be filled before the job is submitted.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Mirel/Render/Offline/OfflineRenderer.h"
#include "Mirel/Render/Offline/RenderOutputEngine.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Render/Audio/AudioProjectFixture.h"
#include "Render/EndToEnd/EndToEndScene.h"
#include "Render/Movie/MovieReadBack.h"
#include "Render/RenderJobTestSupport.h"

namespace mirel::render {
namespace {

namespace fs = std::filesystem;

// A submitted movie job runs through the coordinator on the real offline renderer: snapshot,
// capability, storage check, render with sound, validation, commit and final inspection.
TEST(OfflineRenderJobEndToEndTest, MovieJobSucceedsWithTheQualitySummaryOfItsFile) {
    mirel::testing::TemporaryDirectory temporary;
    testing::RenderJobEnvironment environment{temporary.path()};
    mirel::testing::audio::AudioProject project(temporary.path() / "library", 0.4);
    project.addBackgroundMusic({0, 0.4, 44100, 1, {0.2}});
    // Copied after the music is added, so the copy includes it; the edits below leave the
    // project's own document alone.
    scene::SceneDocument document = project.document();
    const scene::SceneDocument saved = testing::makeDocument();
    // movieRequest is given no document, so this one takes the project ID and revision of the
    // shared test document in place of its own.
    document.projectID = saved.projectID;
    document.revision = saved.revision;
    document.canvas.colorSpace = "sRGB";
    environment.snapshots.document = document;
    environment.snapshots.packagePath = project.package();

    testing::endToEnd::MovingSquareFrameRenderer frameRenderer;
    OfflineRenderer renderer(frameRenderer);
    // Declared last and so destroyed first, before the renderer and the environment it works with.
    RenderOutputJobCoordinator coordinator(environment.snapshots, environment.store,
                                           environment.resolver, renderer.engine(),
                                           &environment.registry);
    SubmitRenderOutputRequest request = testing::movieRequest("request-end-to-end");
    // std::get throws if the request holds another kind of output, so a changed helper fails here
    // at once.
    std::get<RenderMovieDefinitionV2>(request.definition.payload).frames.size = {64, 48};
    const RenderOutputJobAcceptedV2 accepted = coordinator.submit(request);
    // The job runs on a worker, so a status read before this wait could still show it in progress.
    coordinator.waitForWorker(accepted.jobID);
    const RenderOutputJobStatusV2 status = coordinator.status({"project_render", accepted.jobID});

    ASSERT_EQ(status.state, RenderOutputJobStateV2::succeeded)
        << (status.failure ? status.failure->message : "");
    EXPECT_EQ(status.progress, 1);
    // Both are dereferenced below, so the test must stop here if either is missing.
    ASSERT_TRUE(status.artifact && status.quality);
    const auto output = RenderFileURL::toPath(status.artifact->outputURI);
    ASSERT_TRUE(output);
    EXPECT_TRUE(status.quality->validationPassed);
    EXPECT_EQ(status.quality->itemCount, 1);
    EXPECT_EQ(status.quality->byteCount, static_cast<std::int64_t>(fs::file_size(*output)));
    // 0.4 s at 30 fps makes 12 frames, each drawn exactly once.
    EXPECT_EQ(frameRenderer.frames, 12);

    const mirel::testing::movie::MovieInfo info = mirel::testing::movie::readMovie(*output);
    EXPECT_EQ(info.video.codecName, "h264");
    EXPECT_EQ(info.video.frameCount, 12);
    EXPECT_EQ(info.audioTracks, 1);
}

}  // namespace
}  // namespace mirel::render
