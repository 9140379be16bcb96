/*
 * Sets up what export tests run against: an offscreen widgets application, a scripted workspace
 * and panels, and canned render jobs. The application is created at most once, through a global
 * test environment or a direct call, whichever comes first. The workspace and the render jobs hand
 * out callbacks that capture their own object and read its fields at call time, so a test can
 * change a field between calls and the next call sees it. That object must therefore stay alive
 * and in place while the callbacks are in use.
 */
#include "Workspace/Export/ExportTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Repository/RepositoryTestLibrary.h"
#include "TestSupport/PostedEventsAtExit.h"

namespace mirel::workspace::testing::exportPanel {

void ensureExportTestApplication() {
    if (QApplication::instance() != nullptr) {
        return;
    }
    // Qt picks its platform plugin while the application is constructed, so this has to be set
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so both need static storage to outlive this
    // call.
    static int argc = 1;
    static char name[] = "WorkspaceExportTests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    mirel::testing::deliverPostedEventsAfterTheLastTest();
    (void)application;
}

namespace {

// Fixtures hold widgets and models as members, built before their SetUp: the application first.
class ExportTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { ensureExportTestApplication(); }
};

// The initialiser registers the environment before the tests run; googletest takes ownership of it
// and deletes it.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ExportTestEnvironment);

}  // namespace

scene::SceneDocument FakeWorkspace::makeDocument(std::int64_t width, std::int64_t height,
                                                 double duration, const std::string& projectID) {
    scene::SceneDocument document =
        repository::testing::RepositoryTestLibrary::document(projectID, 3, "Demo");
    document.canvas.width = width;
    document.canvas.height = height;
    document.canvas.duration = duration;
    document.canvas.colorSpace = "sRGB";
    return document;
}

void FakeWorkspace::setTransparentBackground(bool transparent) {
    // Reads the current settings and changes only the mode, so the other background settings go
    // back as they were.
    scene::SceneBackgroundSettings background =
        scene::SceneBackgroundProjection::settings(document);
    background.mode =
        transparent ? scene::SceneBackgroundMode::transparent : scene::SceneBackgroundMode::color;
    document = scene::SceneBackgroundProjection::applying(background, document);
}

WorkspaceRenderModel::WorkspaceAccess FakeWorkspace::access(const std::string& projectName) {
    // The ID and name are read once, here; the callbacks follow later changes. The document
    // callback spells out its reference return type, since a plain lambda would return a copy.
    return {document.projectID,
            projectName,
            [this] { return document.revision; },
            [this]() -> const scene::SceneDocument& { return document; },
            [this] { return playhead; },
            [this] { return stable; },
            {}};
}

void ScriptedDestinations::chooseFile(
    const WorkspaceExportSavePanelRequest& request,
    std::function<void(std::optional<std::filesystem::path>)> done) {
    fileRequests.push_back(request);
    // The answer arrives before this function returns, and the request is already recorded when
    // the callback runs.
    done(next());
}

void ScriptedDestinations::chooseFolder(
    const WorkspaceExportFolderPanelRequest& request,
    std::function<void(std::optional<std::filesystem::path>)> done) {
    folderRequests.push_back(request);
    done(next());
}

std::optional<std::filesystem::path> ScriptedDestinations::next() {
    // An exhausted script counts as cancelled. With answers {a, nullopt}, the first panel gets a,
    // the second and any later one get nullopt. File and folder panels draw from the same list.
    if (answers.empty()) {
        return std::nullopt;
    }
    // Copied out first, because erasing would leave a reference dangling.
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

}  // namespace mirel::workspace::testing::exportPanel

#include <QImage>

#include "Mirel/Render/Output/RenderFileURL.h"

namespace mirel::workspace::testing::exportPanel {

WorkspaceRenderDependencies ViewJobs::dependencies() {
    WorkspaceRenderDependencies dependencies;
    dependencies.capability = [](const render::CheckRenderOutputCapabilityRequest& request,
                                 std::stop_token) {
        return render::CheckRenderOutputCapabilityResult{
            request.projectID, request.expectedRevision,
            render::RenderOutputCapability::supported()};
    };
    dependencies.submit = [](const render::SubmitRenderOutputRequest& request, std::stop_token) {
        render::RenderOutputJobAcceptedV2 accepted;
        // Each submission gets this same ID, so jobs can't be told apart by it.
        accepted.jobID = "job_render_view";
        accepted.projectID = request.projectID;
        return accepted;
    };
    dependencies.status = [this](const render::GetRenderOutputJobStatusRequest& request,
                                 std::stop_token) {
        // A scripted status is not used up: it answers each poll, with its own job ID, until the
        // test changes it.
        if (nextStatus) {
            return *nextStatus;
        }
        render::RenderOutputJobStatusV2 status;
        status.jobID = request.jobID;
        status.state = render::RenderOutputJobStateV2::running;
        status.phase = render::RenderOutputJobPhaseV2::encoding;
        status.progress = 0.125;
        return status;
    };
    // Cancelling only echoes the job ID; status polls keep reporting as before until nextStatus is
    // set.
    dependencies.cancel = [](const render::CancelRenderOutputJobRequest& request) {
        render::CancelRenderOutputJobResult result;
        result.jobID = request.jobID;
        return result;
    };
    dependencies.renderPreview = [this](const render::RenderMirelPreviewRequest& request,
                                        std::stop_token) {
        // The folder must already exist, as QImage::save creates no directories. A repeated
        // request ID overwrites the earlier still.
        const std::filesystem::path file = previewFolder / (request.requestID + ".png");
        // RGB32 has no alpha channel, so the default still is opaque; ARGB32 is needed to keep the
        // transparent fill.
        QImage image(static_cast<int>(request.width), static_cast<int>(request.height),
                     transparentPreview ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.fill(transparentPreview ? QColor(Qt::transparent) : QColor(40, 110, 210));
        image.save(QString::fromStdString(file.string()));
        render::RenderMirelPreviewResult result;
        result.projectID = request.projectID;
        result.revision = request.expectedRevision;
        result.requestID = request.requestID;
        // Only the first requested time gets a frame: times {0, 2.5} yield one frame at 0. The
        // list must not be empty, since front() needs an element.
        result.frames.push_back({request.timesSeconds.front(),
                                 render::RenderFileURL::fromPath(file), request.width,
                                 request.height, "image/png"});
        return result;
    };
    dependencies.registerDestination = [](const std::filesystem::path&) {
        return std::string("output_ref_view");
    };
    return dependencies;
}

}  // namespace mirel::workspace::testing::exportPanel
