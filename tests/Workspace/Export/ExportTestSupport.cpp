#include "Workspace/Export/ExportTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::workspace::testing::exportPanel {

void ensureExportTestApplication() {
    if (QApplication::instance() != nullptr) {
        return;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "WorkspaceExportTests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

namespace {

// Fixtures hold widgets and models as members, built before their SetUp: the application first.
class ExportTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { ensureExportTestApplication(); }
};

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
    scene::SceneBackgroundSettings background =
        scene::SceneBackgroundProjection::settings(document);
    background.mode =
        transparent ? scene::SceneBackgroundMode::transparent : scene::SceneBackgroundMode::color;
    document = scene::SceneBackgroundProjection::applying(background, document);
}

WorkspaceRenderModel::WorkspaceAccess FakeWorkspace::access(const std::string& projectName) {
    return {document.projectID,
            projectName,
            [this] { return document.revision; },
            [this]() -> const scene::SceneDocument& { return document; },
            [this] { return playhead; },
            [this] { return stable; }};
}

void ScriptedDestinations::chooseFile(
    const WorkspaceExportSavePanelRequest& request,
    std::function<void(std::optional<std::filesystem::path>)> done) {
    fileRequests.push_back(request);
    done(next());
}

void ScriptedDestinations::chooseFolder(
    const WorkspaceExportFolderPanelRequest& request,
    std::function<void(std::optional<std::filesystem::path>)> done) {
    folderRequests.push_back(request);
    done(next());
}

std::optional<std::filesystem::path> ScriptedDestinations::next() {
    if (answers.empty()) {
        return std::nullopt;
    }
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

}  // namespace mirel::workspace::testing::exportPanel
