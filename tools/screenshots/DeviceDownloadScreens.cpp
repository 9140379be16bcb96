// Writes, in English and Simplified Chinese, off screen:
//   <lang>-device-download.png       the device library of a workspace while a device downloads
//                                    (its card's progress bar at 40 % and the panel's Cancel
//                                    Download), held by a stand-in installer;
//   <lang>-device-bad-screen-file.png  the device inspector after a truncated PNG was picked for
//                                    the selected device's screen (its warning row).
// The project is a copy of a shipped template in a temporary library.
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "Mirel/Canvas/Devices/BundledDeviceModelCheck.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledSceneDeviceCatalogValidator.h"
#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"
#include "Mirel/Catalog/Devices/Server/BundledTemplateLocator.h"
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Clips/Articulation/BundledSceneDeviceArticulationValidator.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceInspectorSection.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLibraryPanel.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "tools/screenshots/IsolatedHome.h"

namespace {

using namespace mirel;

// Runs the event loop in 5 ms steps for up to 4000 rounds, at least 20 seconds, and tells whether
// the condition held in the end. The condition is evaluated once more for the result, so it must
// have no side effects.
bool waitFor(const std::function<bool()>& condition) {
    for (int round = 0; round < 4000 && !condition(); ++round) {
        QTest::qWait(5);
    }
    return condition();
}

// Reports 40 % of a download and holds it until stopped.
class HeldDownload final : public scene::ResourceAccessInstalling {
public:
    scene::ResourceInstallationResult installResource(
        const scene::ResourceAccessAuthorizationRequest& request, const ProgressHandler& progress,
        std::stop_token stop) override {
        // The handler may be empty, and calling an empty one would fail. 2,600,000 of 6,500,000 is
        // exactly 0.4, the 40 % on the progress bar.
        if (progress) {
            progress({request.resourceCode, 2'600'000, 6'500'000});
        }
        // Blocks its thread until a stop is requested, so it must not run on the GUI thread: the
        // picture and the cancelling both happen there while this loop waits.
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The only way out of this method, so a stopped download is not mistaken for an installed
        // one.
        throw support::OperationCancelled();
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Comes before QApplication and everything that reads or writes project data, so the run works
    // in a folder of its own, which is removed at the end.
    const std::filesystem::path home = screenshots::isolateHome("download-screens");
    QApplication application(argc, argv);
    widgets::applyApplicationLook(application);
    const std::filesystem::path output = argc > 1 ? argv[1] : "build/screenshots";
    // The source tree, in which the packaging script and Resources are looked up; by default the
    // current folder.
    const std::filesystem::path root = argc > 2 ? argv[2] : ".";
    std::filesystem::create_directories(output);
    const std::filesystem::path library = home / "data" / "Mirel" / "Projects";
    std::filesystem::create_directories(library);
    // Replaces the permissions rather than adding to them: the owner may read, write and enter,
    // group and others get nothing, whatever the umask left.
    std::filesystem::permissions(home / "data" / "Mirel", std::filesystem::perms::owner_all);
    std::filesystem::permissions(library, std::filesystem::perms::owner_all);
    // Waits for the script to end. The arguments go as a list without a shell, so a path with
    // spaces stays one argument. The project ID given here has to match the one opened below.
    const int made = QProcess::execute(
        QStringLiteral("python3"),
        {QString::fromStdString(
             (root / "tools" / "screenshots" / "make_project_package.py").string()),
         QString::fromStdString((root / "Resources").string()),
         QString::fromStdString(library.string()), QStringLiteral("project_download"),
         QStringLiteral("Download")});
    // execute also returns a negative value when the script cannot be started or crashes, so this
    // covers a missing python3 as well as a failed script.
    if (made != 0) {
        return 1;
    }

    repository::FileProjectRepository repository(library);
    scene::RefreshOpenProjectUseCase refresh(repository);
    // One repository stands in for several interfaces, so all of them see the same project files.
    // It and the services are declared before the session, which refers to them and goes first.
    workspace::WorkspaceSessionServices services{repository, repository, repository, repository,
                                                 repository, refresh,    repository};
    catalog::BundledResourceCatalogLoader loader(
        catalog::BundledCatalogLocation::deviceAssetsRoot());
    catalog::ServerResourceCatalogProvider catalog(
        loader, {std::make_shared<catalog::BundledTemplateLocator>(
                     catalog::BundledCatalogLocation::resourcesRoot(), nullptr),
                 catalog::BundledCatalogLocation::deviceAssetsRoot(),
                 {}});
    catalog::BundledSceneDeviceCatalogValidator validator(
        catalog::BundledDeviceCatalogFastIndex::shared(),
        canvas::BundledDeviceModelCheck::shared());
    const scene::BundledSceneDeviceArticulationValidator articulations(
        catalog::BundledDeviceCatalogFastIndex::shared());
    HeldDownload download;
    const workspace::WorkspaceDeviceServices deviceServices{
        catalog,       catalog,    catalog,   catalog, validator, validator,
        articulations, repository, &download, nullptr, {}};
    scene::OpenLibraryProjectUseCase open(repository);
    // Opens the project the script has just made, by the ID that was passed to it.
    auto session = std::make_unique<workspace::WorkspaceSession>(
        open.execute({.projectID = "project_download", .expectedRevision = std::nullopt}, {}),
        services);
    // The returned references to the device part and its model are used only up to the reset of
    // the session at the end.
    auto& devices = workspace::WorkspaceDeviceComposition::install(*session, deviceServices);
    workspace::WorkspaceDeviceModel& model = devices.model();

    for (auto [language, prefix] :
         {std::pair{widgets::InterfaceLanguage::english, "en"},
          std::pair{widgets::InterfaceLanguage::simplifiedChinese, "zh-Hans"}}) {
        widgets::Localization::shared().setLanguage(language);
        QWidget surface;
        surface.setAutoFillBackground(true);
        QPalette palette = surface.palette();
        palette.setColor(QPalette::Window, widgets::Palette::panel());
        surface.setPalette(palette);
        auto* layout = new QVBoxLayout(&surface);
        layout->setContentsMargins(0, 0, 0, 0);
        // A plain new suffices: surface is the parent and deletes the panel at the end of the
        // round.
        auto* panel = new workspace::WorkspaceDeviceLibraryPanel(
            model, workspace::WorkspaceDeviceLibraryIntent::add, &surface);
        layout->addWidget(panel);
        surface.resize(400, 540);
        surface.show();
        model.loadCatalog(std::nullopt, std::nullopt, false);
        // Both parts are needed, as an empty list can also mean that loading has not brought
        // anything yet.
        waitFor([&] { return !model.isLoadingCatalog() && !model.resources().empty(); });
        // Takes the second resource; at() throws if the catalog has fewer than two, where an index
        // would read past the end.
        model.add(model.resources().at(1));
        // The held installer reports its progress once and then waits, so the bar stays at 40 %
        // however long the picture takes.
        waitFor([&] { return !model.resourceInstallationProgress().empty(); });
        QTest::qWait(300);
        surface.grab().save(QString::fromStdString(
            (output / (std::string(prefix) + "-device-download.png")).string()));
        // The stop request ends the held installer. The model has to be idle again before the next
        // language adds the same device.
        model.cancelResourceInstallations();
        waitFor([&] { return !model.isMutating(); });
    }

    // A PNG cut off after its signature and header: the import refuses it.
    const std::filesystem::path badScreen = home / "truncated.png";
    {
        // The inner block closes the file, so all its bytes are on disk before the import reads
        // it. Binary mode keeps the line-end bytes as they are.
        std::ofstream file(badScreen, std::ios::binary);
        // The length is given because the text contains zero bytes: without it the string would
        // end at the first one, after 8 bytes instead of 18.
        file << std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18);
    }
    for (auto [language, prefix] :
         {std::pair{widgets::InterfaceLanguage::english, "en"},
          std::pair{widgets::InterfaceLanguage::simplifiedChinese, "zh-Hans"}}) {
        widgets::Localization::shared().setLanguage(language);
        // Clears the failure of the round before. Otherwise the wait below, which looks for any
        // failure, could end on the old one before this import has failed.
        model.setFailure(std::nullopt);
        QWidget surface;
        surface.setAutoFillBackground(true);
        // The workspace window's dark palette, which the inspector inherits there.
        QPalette palette = widgets::paletteFor(widgets::Appearance::dark);
        palette.setColor(QPalette::Window, widgets::Palette::panel());
        surface.setPalette(palette);
        auto* layout = new QVBoxLayout(&surface);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(new workspace::WorkspaceDeviceInspectorSection(devices, true, &surface));
        surface.resize(400, 900);
        surface.show();
        // A copy of the list, so the ID used below stays valid while selecting and importing
        // change the model.
        const auto devicesShown = model.canonicalDevices();
        if (!devicesShown.empty()) {
            model.select(devicesShown.front().id);
            // Goes to the device just selected, as the inspector shows the warning row for the
            // selected one.
            model.importScreenMedia(badScreen, devicesShown.front().id, false);
            waitFor([&] { return !model.isMutating() && model.failure().has_value(); });
        }
        // Tall enough for the whole section with its warning row (the inspector scrolls in
        // the window), so that nothing is squeezed: English wraps the shadow styles onto two rows.
        const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(400)
                                                       : layout->totalSizeHint().height();
        // 900 is the least height: a section that needs 700 is still drawn at 900, one that needs
        // 1100 gets 1100. The wait after it lets the new layout settle before the picture.
        surface.resize(400, std::max(900, needed));
        QTest::qWait(300);
        surface.grab().save(QString::fromStdString(
            (output / (std::string(prefix) + "-device-bad-screen-file.png")).string()));
    }

    // Closes the session as the application does before it goes.
    bool closed = false;
    workspace::WorkspaceSession* closing = session.get();
    // Two steps in a fixed order: pending changes are written first, and only when that reports
    // back are the history resources released, which then sets closed.
    closing->flushPendingBackgroundChanges(
        [closing, &closed] { closing->releaseHistoryResources([&closed] { closed = true; }); });
    // Runs the event loop so that the callbacks can arrive; the session has to stay alive until
    // then, as the first callback still uses it.
    waitFor([&] { return closed; });
    session.reset();
    // Comes after the session is gone, so that nothing still uses the project files in the folder.
    std::filesystem::remove_all(home);
    return 0;
}
