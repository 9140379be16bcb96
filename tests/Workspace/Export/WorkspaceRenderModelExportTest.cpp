// The render model over the real job coordinator and offline renderer, on a small project in a
// temporary library: quick and advanced exports of every format the panel offers, each output
// read back; a cancel in the middle of a job; a repeated submission.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Render/Destinations/FileRenderAuthorizedOutputRegistry.h"
#include "Mirel/Render/Destinations/MirelRenderOutputDestinationResolver.h"
#include "Mirel/Render/Jobs/FileRenderOutputJobStore.h"
#include "Mirel/Render/Jobs/RenderOutputJobCoordinator.h"
#include "Mirel/Render/Jobs/RenderOutputUseCases.h"
#include "Mirel/Render/Media/FinalRenderResources.h"
#include "Mirel/Render/Offline/OfflineRenderer.h"
#include "Mirel/Render/Offline/RenderOutputEngine.h"
#include "Mirel/Render/Preview/MirelPreviewRenderer.h"
#include "Mirel/Render/Preview/RenderMirelPreviewUseCase.h"
#include "Mirel/Render/Session/FinalCanvasAssembly.h"
#include "Mirel/Render/Session/FinalCanvasBackdrop.h"
#include "Mirel/Render/Session/FinalFrameRenderer.h"
#include "Mirel/Render/Session/FinalResourcesVideoSourcing.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Render/Movie/MovieReadBack.h"
#include "Repository/RepositoryTestLibrary.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/Export/ExportTestSupport.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using render::RenderImageSequenceFormat;
using render::RenderMovieCodec;
using render::RenderMovieContainer;
using render::RenderStillImageFormat;
using render::WorkspaceRenderPreset;
using testing::exportPanel::FakeWorkspace;
using testing::exportPanel::RecordingNotifications;
using testing::exportPanel::ScriptedDestinations;
using workspace::testing::waitUntil;

// The numbers are small to keep real encodes quick, and the expectations below follow from them:
// 0.2 s at 30 fps is 6 frames, and 160 × 120 is a 4:3 canvas.
constexpr std::int64_t kWidth = 160;
constexpr std::int64_t kHeight = 120;
constexpr double kSeconds = 0.2;

// The shipped resources of the source tree (devices, environment presets).
fs::path shippedResources() {
    // Climbs two levels from the fixtures folder, to where Resources lies beside the tests folder.
    return fs::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources";
}

// The render side as the application builds it, over a temporary library and folders.
struct RealRenderSide {
    // Members are initialized in the order they are declared below, whatever the order of this
    // list. The coordinator calls offline.engine() and the preview renderer takes frameRenderer,
    // so both sources must be declared earlier.
    explicit RealRenderSide(const fs::path& root, repository::FileProjectRepository& repository)
        : registry(root / "data" / "AuthorizedRenderOutputs"),
          store(root / "data" / "RenderJobs"),
          resolver(root / "caches" / "RenderOutputs", &registry, {root / "data", root / "caches"}),
          coordinator(repository, store, resolver, offline.engine(), &registry),
          useCases(coordinator),
          previewRenderer(root / "caches" / "Previews", frameRenderer),
          preview(repository, previewRenderer) {}

    // The callback holds a plain pointer to the registry, so the returned dependencies must not be
    // used after this object is gone.
    WorkspaceRenderDependencies dependencies() {
        render::FileRenderAuthorizedOutputRegistry* destinations = &registry;
        return WorkspaceRenderDependencies::make(useCases, preview,
                                                 [destinations](const fs::path& location) {
                                                     return destinations->registerOutput(location);
                                                 });
    }

    // The registry comes first because the resolver and the coordinator are both given its
    // address. Destruction runs in reverse, so those two go before it.
    render::FileRenderAuthorizedOutputRegistry registry;
    render::FileRenderOutputJobStore store;
    render::MirelRenderOutputDestinationResolver resolver;
    // From here to offline each member is built from earlier ones: catalog index, model resolver
    // and presets, then resources, the three canvas parts, and the frame renderer that joins them.
    // Moving one up would hand out an object not yet constructed.
    catalog::BundledDeviceCatalogFastIndex devices{shippedResources() / "Devices", nullptr};
    catalog::BundledDeviceModelResolver models{devices};
    catalog::BundledEnvironmentPresetCatalogIndex presetIndex{shippedResources()};
    catalog::BundledEnvironmentPresetCatalogProvider presets{presetIndex};
    render::FinalRenderResources resources{presets};
    render::FinalCanvasAssembly assembly{models};
    render::FinalCanvasBackdrop backdrop{resources};
    render::FinalResourcesVideoSourcing videos{resources};
    render::FinalFrameRenderer frameRenderer{{assembly, backdrop, videos}};
    render::OfflineRenderer offline{frameRenderer};
    render::RenderOutputJobCoordinator coordinator;
    render::RenderOutputUseCases useCases;
    render::MirelPreviewRenderer previewRenderer;
    render::RenderMirelPreviewUseCase preview;
};

// Each test gets its own library, output folder and model. The model is the object under test; the
// fakes stand in for the window, the notifications and the file dialogs, while repository,
// coordinator and encoders are real.
class WorkspaceRenderModelExportTest : public ::testing::Test {
protected:
    void SetUp() override { open(kSeconds, "project_export"); }

    // May be called again within a test to swap the project, as the cancel test does. The second
    // call passes a different project identifier because the package made by SetUp is still in the
    // library.
    void open(double seconds, const std::string& projectID) {
        // The old model is dropped first, since it reads the workspace whose document is about to
        // be replaced.
        model.reset();
        workspace.document = FakeWorkspace::makeDocument(kWidth, kHeight, seconds, projectID);
        library.addPackage(workspace.document);
        // Opened as the workspace opens it (which also makes its lock files).
        workspace.document =
            repository.openLibraryProject({workspace.document.projectID, std::nullopt}, {})
                .document;
        // Built last, once the document is the one the repository opened, so the revision sent
        // with an export matches what the coordinator finds in the library.
        model = std::make_unique<WorkspaceRenderModel>(render.dependencies(), workspace.access(),
                                                       &notifications, &destinations);
    }

    // Opens the popover and sets the advanced choices to a 160 × 120 output at 30 fps.
    void configureAdvanced(WorkspaceRenderMode mode) {
        model->presentExport();
        auto& configuration = model->configuration();
        configuration.setMode(mode);
        // The first synchronization lets the new mode apply its own defaults before the custom
        // size is set. Entering web mode resets preset, resolution and frame rate, so with one
        // synchronization at the end the custom preset would be lost.
        model->synchronizeConfiguration();
        configuration.setPreset(WorkspaceRenderPreset::custom);
        configuration.setCustomWidth(kWidth);
        configuration.setCustomHeight(kHeight);
        configuration.setFrameRate(30);
        model->synchronizeConfiguration();
    }

    // Runs the export action to `destination` and waits for the run to end.
    void exportTo(const fs::path& destination) {
        // The path is what the scripted dialog will answer when the model asks for a destination.
        destinations.answers = {destination};
        model->chooseDestination();
        // The start is awaited first because the capability check and the dialog come before it.
        // Waiting straight away for the run to be over would succeed before it had begun. A failed
        // ASSERT returns from this helper and not from the calling test.
        ASSERT_TRUE(waitUntil([&] { return model->isRendering(); }, std::chrono::seconds(30)))
            << (model->failure() ? model->failure()->message : "no export started");
        ASSERT_TRUE(waitUntil([&] { return !model->isRendering(); }, std::chrono::seconds(120)));
        ASSERT_FALSE(model->failure()) << model->failure()->message;
        // The run can also end without a failure by being cancelled, so a completed export is
        // asked for explicitly.
        ASSERT_TRUE(model->completedExport());
    }

    // Order matters in this group: render is built from temporary and repository, and repository
    // from library.
    mirel::testing::TemporaryDirectory temporary;
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    RealRenderSide render{temporary.path(), repository};
    FakeWorkspace workspace;
    RecordingNotifications notifications;
    ScriptedDestinations destinations;
    // Declared last and so destroyed first, while the workspace, notifications and destinations it
    // was given are still alive.
    std::unique_ptr<WorkspaceRenderModel> model;
};

// An unreadable file gives a null image of size 0 × 0, so the callers' size checks also catch a
// missing or broken file.
QImage readImage(const fs::path& file) {
    return QImage(QString::fromStdString(file.string()));
}

// The quick path takes its settings from the delivery choice and not from the advanced ones. At
// 720p the shorter side becomes 720, and a 4:3 canvas makes the longer one 720 × 4 / 3 = 960.
TEST_F(WorkspaceRenderModelExportTest, QuickExportWritesTheRecommendedMP4) {
    model->presentExport();
    model->selectDeliveryClarity(render::RenderDeliveryClarityID::compact720p);
    // Checked before exporting, so a delivery that did not apply is reported here and not as a
    // wrong movie size later.
    ASSERT_TRUE(model->appliedDeliveryPreset());
    const fs::path output = temporary.path() / "Demo.mp4";
    exportTo(output);

    const auto info = mirel::testing::movie::readMovie(output);
    EXPECT_EQ(info.video.codecName, "h264");
    EXPECT_EQ(info.video.width, 960);
    EXPECT_EQ(info.video.height, 720);
    EXPECT_EQ(info.video.frameCount, 6);
    EXPECT_EQ(model->completedExport()->outputURL, output);
    // The reported size is compared with the file on disk, so it has to describe the finished
    // movie and not an estimate.
    EXPECT_EQ(model->completedExport()->byteCount,
              static_cast<std::int64_t>(fs::file_size(output)));
    ASSERT_EQ(notifications.requests.size(), 1u);
    EXPECT_EQ(notifications.requests.front().kind, "export_completed");
}

TEST_F(WorkspaceRenderModelExportTest, AdvancedMoviesInEveryCodecAndContainer) {
    struct Case {
        RenderMovieCodec codec;
        RenderMovieContainer container;
        const char* codecName;
        const char* file;
    };
    // HEVC is the case that goes into MP4, so both containers are written, and ProRes stays with
    // the MOV it requires.
    const Case cases[] = {
        {RenderMovieCodec::h264, RenderMovieContainer::mov, "h264", "h264.mov"},
        {RenderMovieCodec::hevc, RenderMovieContainer::mp4, "hevc", "hevc.mp4"},
        {RenderMovieCodec::proRes4444, RenderMovieContainer::mov, "prores", "prores.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        configureAdvanced(WorkspaceRenderMode::movie);
        // Codec and container are set after configureAdvanced, whose own synchronizations could
        // otherwise change them, and are then settled by one more synchronization.
        model->configuration().setMovieCodec(c.codec);
        model->configuration().setMovieContainer(c.container);
        model->synchronizeConfiguration();
        exportTo(temporary.path() / c.file);
        const auto info = mirel::testing::movie::readMovie(temporary.path() / c.file);
        EXPECT_EQ(info.video.codecName, c.codecName);
        EXPECT_EQ(info.video.width, kWidth);
        EXPECT_EQ(info.video.height, kHeight);
        EXPECT_EQ(info.video.frameCount, 6);
        // Dismissing clears the completed export, so the check at the end of the next exportTo
        // cannot be met by the previous run.
        model->dismissExport();
    }
}

TEST_F(WorkspaceRenderModelExportTest, StillsInEveryFormatAtThePlayhead) {
    // Half of the 0.2 s canvas, so the time recorded in the export differs from both the start and
    // the end.
    workspace.playhead = 0.1;
    for (RenderStillImageFormat format :
         {RenderStillImageFormat::jpg, RenderStillImageFormat::png, RenderStillImageFormat::gif,
          RenderStillImageFormat::tiff}) {
        // The format's own name serves as the file extension, so the name given by the dialog
        // already fits and is not corrected.
        const std::string extension(render::toString(format));
        SCOPED_TRACE(extension);
        configureAdvanced(WorkspaceRenderMode::image);
        model->configuration().setStillImageFormat(format);
        const fs::path output = temporary.path() / ("still." + extension);
        exportTo(output);
        const QImage image = readImage(output);
        EXPECT_EQ(image.width(), kWidth);
        EXPECT_EQ(image.height(), kHeight);
        // The definition kept with the export has to carry the playhead time at which the still
        // was taken.
        EXPECT_EQ(model->completedExport()->definition.stillImage()->timeSeconds, 0.1);
        model->dismissExport();
    }
}

TEST_F(WorkspaceRenderModelExportTest, ImageSequencesInANewFolder) {
    for (RenderImageSequenceFormat format :
         {RenderImageSequenceFormat::png, RenderImageSequenceFormat::jpg}) {
        const std::string extension(render::toString(format));
        SCOPED_TRACE(extension);
        // Each format gets its own parent folder. In a shared one the second run would find "Demo
        // Frames" already there and wait for an overwrite confirmation instead of starting.
        const fs::path parent = temporary.path() / extension;
        fs::create_directories(parent);
        configureAdvanced(WorkspaceRenderMode::imageSequence);
        model->configuration().setImageSequenceFormat(format);
        exportTo(parent);
        // The dialog answers with the parent folder; the model adds a folder named after the
        // project inside it, and that one is reported as the output.
        const fs::path folder = parent / "Demo Frames";
        EXPECT_EQ(model->completedExport()->outputURL, folder);
        int frames = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            // Every entry of the folder is checked, so a leftover temporary file with another
            // extension fails the test as well as a wrong frame.
            EXPECT_EQ(entry.path().extension(), "." + extension);
            EXPECT_EQ(readImage(entry.path()).size(), QSize(kWidth, kHeight));
            ++frames;
        }
        EXPECT_EQ(frames, 6);
        EXPECT_EQ(model->completedExport()->itemCount, 6);
        model->dismissExport();
    }
}

TEST_F(WorkspaceRenderModelExportTest, WebAnimation) {
    // The helper sets the custom size after web mode has applied its defaults; without that the
    // output would take the web preset's size.
    configureAdvanced(WorkspaceRenderMode::web);
    auto& configuration = model->configuration();
    configuration.setPreset(WorkspaceRenderPreset::custom);
    configuration.setFrameRate(30);
    model->synchronizeConfiguration();
    const fs::path output = temporary.path() / "Demo.json";
    exportTo(output);
    QFile file(QString::fromStdString(output.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Text that is not a JSON object parses to an empty one, whose missing keys read as 0, so the
    // size and rate checks below cover that case too.
    const QJsonObject animation = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(animation.value("w").toInt(), kWidth);
    EXPECT_EQ(animation.value("h").toInt(), kHeight);
    EXPECT_EQ(animation.value("fr").toDouble(), 30);
}

TEST_F(WorkspaceRenderModelExportTest, CancellingMidJobLeavesNoFileAndNoStaging) {
    // 4 s at 30 fps is 120 frames instead of 6, which leaves time to cancel while the encoder is
    // still at work.
    open(4, "project_export_long");
    configureAdvanced(WorkspaceRenderMode::movie);
    model->configuration().setMovieContainer(RenderMovieContainer::mov);
    const fs::path folder = temporary.path() / "cancelled";
    fs::create_directories(folder);
    destinations.answers = {folder / "Demo.mov"};
    model->chooseDestination();
    // Waits for the encoding phase with some progress made, so the cancel meets a partly written
    // output and not a job still being prepared.
    ASSERT_TRUE(waitUntil(
        [&] {
            return model->activeJobID() && model->progress() > 0 &&
                   model->phase() == render::RenderOutputJobPhaseV2::encoding;
        },
        std::chrono::seconds(60)))
        << "rendering " << model->isRendering() << " progress " << model->progress() << " phase "
        << render::toString(model->phase()) << " "
        << (model->failure() ? model->failure()->message : "");
    model->cancelExport();
    ASSERT_TRUE(waitUntil([&] { return !model->isRendering(); }, std::chrono::seconds(60)));
    // A cancel asked for by the user is an ordinary ending: no failure, no notification, and the
    // panel closes.
    EXPECT_FALSE(model->failure());
    EXPECT_FALSE(model->isExportPresented());
    EXPECT_TRUE(notifications.requests.empty());
    // The model can be done while a worker of the coordinator is still tidying up, so the folder
    // is looked at only after the workers have ended.
    render.coordinator.waitForAllWorkers();
    EXPECT_TRUE(fs::is_empty(folder)) << "neither the movie nor a staging file remains";
}

// Goes past the model and calls submit directly, as a caller repeating a request after losing the
// answer would. The request identifier is the same both times, and the second call must find the
// first job instead of making another.
TEST_F(WorkspaceRenderModelExportTest, ASecondSubmitOfTheSameRequestReturnsTheSameJob) {
    configureAdvanced(WorkspaceRenderMode::movie);
    model->configuration().setMovieContainer(RenderMovieContainer::mov);
    const fs::path output = temporary.path() / "again.mov";
    render::SubmitRenderOutputRequest request;
    request.projectID = workspace.document.projectID;
    request.expectedRevision = workspace.document.revision;
    request.requestID = "request_render_00000000-0000-4000-8000-000000000000";
    request.definition = render::RenderOutputDefinitionV2::fromLegacy(
        render::RenderOutputKind::movie, std::nullopt, model->configuration().settings(false));
    // The destination is registered once and its reference is used by both submissions, so the two
    // requests are equal in every field. The final false means that no existing file may be
    // replaced.
    request.destination = render::RenderOutputDestinationIntentV2::authorized(
        render.registry.registerOutput(output), false);
    WorkspaceRenderDependencies dependencies = render.dependencies();
    // The empty braces make a stop token with no source behind it, so neither submission can be
    // cancelled.
    const auto first = dependencies.submit(request, {});
    const auto second = dependencies.submit(request, {});
    EXPECT_EQ(first.jobID, second.jobID);
    render.coordinator.waitForAllWorkers();
    EXPECT_TRUE(fs::exists(output));
}

TEST_F(WorkspaceRenderModelExportTest,
       ThePreviewStillOfTheDeliveryIsRenderedAndRenderedAgainWhenLost) {
    model->presentExport();
    // The caller keeps the task and hands it to the model, which lets the test wait for this
    // particular refresh to end.
    auto task = std::make_shared<WorkspaceRenderTask>();
    const WorkspaceRenderPreviewSelection selection = model->currentPreviewSelection();
    // 160 × 120 reduces to 4:3; the selection carries the shape in lowest terms.
    EXPECT_EQ(selection.aspectWidthUnits, 4);
    EXPECT_EQ(selection.aspectHeightUnits, 3);
    model->refreshDeliveryPreview(selection, task);
    ASSERT_TRUE(waitUntil([&] { return task->isFinished(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(model->deliveryPreviewURL());
    EXPECT_FALSE(model->didDeliveryPreviewFail());
    const fs::path still = *model->deliveryPreviewURL();
    EXPECT_EQ(readImage(still).size(), QSize(selection.width, selection.height));

    // The cache was cleared behind the model's back: the still is rendered again.
    fs::remove(still);
    model->deliveryPreviewFileWasUnreadable(still);
    ASSERT_TRUE(waitUntil([&] { return model->deliveryPreviewURL().has_value(); },
                          std::chrono::seconds(60)));
    EXPECT_FALSE(model->didDeliveryPreviewFail());
    // Reading the image is the real proof of a second rendering: the first file was deleted, so a
    // location that was merely kept would give a null image.
    EXPECT_FALSE(readImage(*model->deliveryPreviewURL()).isNull());
}

}  // namespace
}  // namespace mirel::workspace
