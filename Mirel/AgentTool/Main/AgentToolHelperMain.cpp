#include "Mirel/AgentTool/Main/AgentToolHelperMain.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "Mirel/AgentTool/AgentToolServer.h"
#include "Mirel/App/Launch/DownloadedResourceLocations.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledSceneDeviceCatalogValidator.h"
#include "Mirel/Catalog/Devices/Index/DeviceModelLoading.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Catalog/Fonts/FontconfigDirectionalLabelFontValidator.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Clips/Articulation/BundledSceneDeviceArticulationValidator.h"
#include "Mirel/Support/ContainerDirectories.h"

namespace {

// The helper does not render: a device model counts as usable when the catalog's validated
// descriptor names a model file that is there. The workspace loads it fully when it draws it.
class HelperModelFilePresence final : public mirel::catalog::DeviceModelLoading {
public:
    void loadModel(const mirel::catalog::ValidatedBundledDeviceModelDescriptor& model,
                   std::stop_token) override {
        std::error_code error;
        if (!std::filesystem::is_regular_file(model.modelURL, error)) {
            throw std::runtime_error("The device model file is missing.");
        }
    }
};

}  // namespace

namespace mirel::agenttool {

int runAgentToolHelper(int argc, char** argv, const AgentTurnWordFor& turnWordFor) {
    if (argc < 3 || std::string(argv[1]) != "mcp" || std::string(argv[2]) != "serve") {
        return 2;
    }
    AgentToolServer::Options options;
    options.packageFolder = std::filesystem::current_path();
    std::optional<std::filesystem::path> hostSocket;
    std::optional<std::string> turnSession;
    for (int index = 3; index + 1 < argc; index += 2) {
        const std::string name = argv[index];
        const std::string value = argv[index + 1];
        if (name == "--project") {
            options.projectID = value;
        } else if (name == "--library") {
            options.libraryID = value;
        } else if (name == "--workspace-control") {
            options.workspaceControl = std::filesystem::path(value);
        } else if (name == "--host-socket") {
            hostSocket = std::filesystem::path(value);
        } else if (name == "--turn-session") {
            turnSession = value;
        } else {
            return 2;
        }
    }
    if (options.projectID.empty() || options.libraryID.empty() ||
        hostSocket.has_value() != turnSession.has_value()) {
        return 2;
    }
    // Without a host to ask, the helper reads the project and refuses every change.
    options.turnWord = turnWordFor(hostSocket, turnSession);
    // The workspace carries out a request only while the host names its session's turn live.
    if (turnSession)
        options.turnSession = *turnSession;
    // The shipped device catalog and the user's downloaded devices, as the workspace checks
    // devices against them.
    auto& index = mirel::catalog::BundledDeviceCatalogFastIndex::shared();
    index.setInstalledResources(std::make_shared<mirel::app::DownloadedResourceLocations>(
        mirel::support::applicationSupportDirectory()));
    HelperModelFilePresence models;
    const mirel::catalog::BundledSceneDeviceCatalogValidator devices(index, models);
    const mirel::scene::BundledSceneDeviceArticulationValidator articulations(index);
    // The gradient presets built in, the shipped environment presets and the installed fonts.
    const mirel::scene::ListGradientPresetsUseCase gradients;
    mirel::catalog::BundledEnvironmentPresetCatalogIndex environmentIndex(
        mirel::catalog::BundledCatalogLocation::resourcesRoot().value_or(std::filesystem::path()));
    const mirel::catalog::BundledEnvironmentPresetCatalogProvider environments(environmentIndex);
    const mirel::catalog::FontconfigDirectionalLabelFontValidator fonts;
    options.catalog = {.devices = &devices,
                       .screens = &devices,
                       .articulations = &articulations,
                       .gradients = &gradients,
                       .environments = &environments,
                       .fonts = &fonts};
    return AgentToolServer(options).run();
}

}  // namespace mirel::agenttool
