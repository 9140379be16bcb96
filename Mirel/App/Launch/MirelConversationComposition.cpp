/*
 * Wires up the agent conversation for one project library. `make` builds the runtime connector
 * provider, the attachment store and the conversation store, joins the three in the service, and
 * returns that service with its use cases and an artifact resolver. The provider receives two
 * lambdas, one filling in the bootstrap values for a project and one creating a host client; their
 * bodies run when they are called, not while `make` runs. The scan of the shipped audio is put off
 * in the same way, until a descriptor is first asked for.
 */
#include "Mirel/App/Launch/MirelConversationComposition.h"

#include <QCoreApplication>
#include <QUrl>

#include "Mirel/Agent/Runtime/CodexProcessProxyEnvironment.h"
#include "Mirel/Agent/Runtime/MirelRuntimeHostClient.h"
#include "Mirel/Agent/Runtime/ProjectRuntimeConnector.h"
#include "Mirel/Agent/Runtime/RuntimeHostTransport.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogIndex.h"
#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogProvider.h"
#include "Mirel/Conversation/Panel/MirelProjectConversationArtifactResolver.h"
#include "Mirel/Conversation/Service/FileProjectConversationAttachmentStore.h"
#include "Mirel/Conversation/Service/FileProjectConversationStore.h"
#include "Mirel/Conversation/Service/ProjectConversationService.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Control/MirelWorkspaceControlCenter.h"

namespace mirel::app::MirelConversationComposition {

namespace fs = std::filesystem;

namespace {

// The same text as `kManagedDefaultLibraryID` in MirelProjectLibraryComposition.h; change both
// together, or `storeRoot` puts the default library's conversations in a subfolder.
constexpr const char* kDefaultLibrary = "managed-default";

std::string fileURL(const fs::path& path, bool folder) {
    std::string text =
        QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
    if (folder && !text.empty() && text.back() != '/') {
        text += '/';
    }
    return text;
}

// The shipped catalog of background music, scanned once when a track is first resolved.
class LazyBundledAudio final : public scene::BackgroundAudioDescriptorProviding {
public:
    explicit LazyBundledAudio(fs::path resources) : resources_(std::move(resources)) {}
    std::optional<scene::BackgroundAudioAssetDescriptor> loadDescriptor(
        const std::string& audioID, std::stop_token stop) const override {
        // Concurrent first callers wait here until one of them has built both objects. If building
        // throws, the flag stays unset and the next call tries again. The index comes first
        // because the provider is built from it.
        std::call_once(once_, [this] {
            index_ = std::make_unique<catalog::BundledBackgroundAudioCatalogIndex>(resources_);
            provider_ = std::make_unique<catalog::BundledBackgroundAudioCatalogProvider>(*index_);
        });
        return provider_->loadDescriptor(audioID, stop);
    }

private:
    fs::path resources_;
    // Mutable because the objects are built inside the const `loadDescriptor`; `index_` is
    // declared before `provider_` so that it is destroyed after it.
    mutable std::once_flag once_;
    mutable std::unique_ptr<catalog::BundledBackgroundAudioCatalogIndex> index_;
    mutable std::unique_ptr<catalog::BundledBackgroundAudioCatalogProvider> provider_;
};

}  // namespace

// Works on the path text alone and creates nothing. With "/d/Conversations" as the folder,
// "managed-default" gives "/d/Conversations" and "lib1" gives
// "/d/Conversations/ProjectLibraries/lib1".
fs::path storeRoot(const std::string& libraryID, const fs::path& conversationsFolder) {
    const fs::path base = conversationsFolder.lexically_normal();
    if (libraryID == kDefaultLibrary) {
        return base;
    }
    return (base / "ProjectLibraries" / libraryID).lexically_normal();
}

MirelConversationComponents make(const std::string& libraryID, const fs::path& projectLibraryFolder,
                                 const fs::path& conversationsFolder,
                                 const workspace::MirelWorkspaceControlCenter* controlCenter) {
    const fs::path library = projectLibraryFolder.lexically_normal();
    const fs::path helper = agent::agentToolExecutablePath(agent::currentExecutablePath());
    const QString version = QCoreApplication::applicationVersion();
    // The bootstrap's version text is not left empty: an application without a version reports
    // "0".
    const std::string clientVersion = version.isEmpty() ? std::string("0") : version.toStdString();
    // Stays unset without a control center. The center is asked for its folder once, here, and the
    // lambda below keeps only the resulting text, so the pointer need not outlive this call.
    std::optional<std::string> controlFolder;
    if (controlCenter != nullptr) {
        controlFolder = fileURL(controlCenter->endpointURL(), true);
    }
    // Everything is captured by value, because the provider that is given this lambda lives on
    // after `make` has returned.
    auto bootstrap = [libraryID, library, helper, clientVersion,
                      controlFolder](const std::string& projectID) {
        agent::MirelRuntimeBootstrap made;
        made.libraryID = libraryID;
        made.projectID = projectID;
        made.projectLibraryDirectoryURL = fileURL(library, true);
        // Project "p1" gives the "p1.mirel" folder directly inside the library folder, with a
        // closing slash.
        made.projectDirectoryURL = fileURL(library / (projectID + ".mirel"), true);
        made.mcpExecutableURL = fileURL(helper, false);
        made.clientVersion = clientVersion;
        // Read at every connect; a failure fails that connection attempt.
        made.proxyEnvironment = agent::CodexProcessProxyEnvironmentResolver().current();
        made.workspaceControlDirectoryURL = controlFolder;
        return made;
    };
    // A host that fails the peer check is reported in the interface's language.
    auto client = [] {
        agent::MirelRuntimeHostClient::Options options;
        // The texts are looked up when the failure is reported, not when the client is created.
        options.verificationFailure = [] {
            return agent::ProjectConversationFailure(
                agent::ProjectConversationFailure::Code::runtimeUnavailable,
                widgets::localized("agents.error.installationIncomplete.message").toStdString(),
                false, true,
                widgets::localized("agents.error.installationIncomplete.action").toStdString());
        };
        // Each call makes a new client; none is shared between calls.
        return std::make_shared<agent::MirelRuntimeHostClient>(options);
    };
    auto provider = std::make_shared<agent::ProjectRuntimeConnectorProvider>(bootstrap, client);
    // This one attachment store goes both to the service and, at the end, to the use cases, so
    // both work on the same attachments.
    auto attachments = std::make_shared<conversation::FileProjectConversationAttachmentStore>();
    auto store = std::make_shared<conversation::FileProjectConversationStore>(
        storeRoot(libraryID, conversationsFolder));
    auto service = conversation::ProjectConversationService::make(store, provider, attachments);

    // An empty path stands for "no shipped resources"; the resolver then gets a null audio
    // provider instead of one that would scan an empty path.
    const fs::path resources =
        catalog::BundledCatalogLocation::resourcesRoot().value_or(fs::path());
    auto resolver = std::make_shared<conversation::MirelProjectConversationArtifactResolver>(
        conversation::MirelProjectConversationArtifactResolver::roots(
            libraryID, support::cachesDirectory().parent_path(),
            support::applicationSupportDirectory().parent_path(), resources),
        resources.empty() ? nullptr : std::make_shared<LazyBundledAudio>(resources));
    return {conversation::ProjectConversationUseCases::make(service, attachments), service,
            resolver};
}

}  // namespace mirel::app::MirelConversationComposition
