/*
 * Builds the audio editing of a session and ties it to the workspace view. The composition owns
 * the use cases, the audio model that calls them and the timeline waveform that reads the model,
 * and is itself a named child of the session. Optional sources decide whether the bundled catalog
 * and the user library are offered; a ready-made client in the services takes precedence over
 * both. Call install first, then attach for the view. Teardown runs against construction order,
 * because the later parts refer to the earlier ones.
 */
#include "Mirel/Workspace/Audio/WorkspaceAudioComposition.h"

#include <QPointer>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Scene/Audio/BackgroundAudioCatalogContractValidator.h"
#include "Mirel/Scene/Audio/BackgroundAudioCatalogProviding.h"
#include "Mirel/Scene/Audio/ImportSceneAudioUseCase.h"
#include "Mirel/Scene/Audio/InstallBundledBackgroundAudioUseCase.h"
#include "Mirel/Scene/Audio/InstallUserBackgroundAudioUseCase.h"
#include "Mirel/Scene/Audio/SceneAudioChangeUseCases.h"
#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryProviding.h"
#include "Mirel/Scene/Audio/UserBackgroundAudioUseCases.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioSection.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioTimelineWaveform.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorSectionRegistry.h"
#include "Mirel/Workspace/Views/WorkspaceFailureAlerts.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::workspace {

namespace {
constexpr const char* kAudioCompositionObjectName = "workspace.audio.composition";
constexpr std::size_t kMaximumCatalogTracks = 128;
}  // namespace

// Declaration order matters: the two background audio installers are built on `importAudio`, so it
// has to be constructed before them and destroyed after them.
struct WorkspaceAudioComposition::UseCases {
    UseCases(repository::WorkspaceMutationCoordinator& coordinator,
             const WorkspaceAudioSources& sources)
        : importAudio(coordinator), updateAudio(coordinator), removeAudio(coordinator) {
        // Needs both sources. With only one of them the use case stays empty, and catalogClient
        // then offers no catalog.
        if (sources.catalog && sources.catalogDescriptors)
            installBundled.emplace(*sources.catalogDescriptors, importAudio);
        // The three user library use cases are set together or not at all, so a check of
        // `listUserAudio` speaks for the other two.
        if (sources.userLibrary && sources.userLibraryDescriptors && sources.userLibraryOpener) {
            listUserAudio.emplace(*sources.userLibrary);
            installUserAudio.emplace(*sources.userLibraryDescriptors, importAudio);
            openUserLibrary.emplace(*sources.userLibraryOpener);
        }
    }

    scene::ImportSceneAudioUseCase importAudio;
    scene::UpdateSceneAudioUseCase updateAudio;
    scene::RemoveSceneAudioUseCase removeAudio;
    std::optional<scene::InstallBundledBackgroundAudioUseCase> installBundled;
    std::optional<scene::ListUserBackgroundAudioUseCase> listUserAudio;
    std::optional<scene::InstallUserBackgroundAudioUseCase> installUserAudio;
    std::optional<scene::OpenUserBackgroundAudioLibraryUseCase> openUserLibrary;
};

namespace {

// Shared by the catalog and the user library, whose installs take the same request; the mix is
// flattened into volume and muted.
scene::InstallBackgroundAudioRequest installRequest(
    const WorkspaceAudioCatalogInstallRequest& request) {
    scene::InstallBackgroundAudioRequest made;
    made.projectID = request.projectID;
    made.expectedRevision = request.expectedRevision;
    made.requestID = request.requestID;
    made.audioID = request.audioID;
    made.volume = request.mix.volume;
    made.muted = request.mix.muted;
    return made;
}

}  // namespace

// The returned callbacks hold plain pointers to the catalog source and into `useCases_`, so both
// must outlive the model that is given the client.
std::optional<WorkspaceAudioCatalogClient> WorkspaceAudioComposition::catalogClient(
    const WorkspaceAudioEditingServices& services) const {
    if (services.catalogClient)
        return services.catalogClient;
    if (!useCases_->installBundled)
        return std::nullopt;
    const scene::BackgroundAudioCatalogProviding* catalog = services.sources.catalog;
    const scene::InstallBundledBackgroundAudioUseCase* install = &*useCases_->installBundled;
    return WorkspaceAudioCatalogClient{
        [catalog](std::stop_token stop) {
            support::throwIfCancelled(stop);
            scene::BackgroundAudioCatalogSnapshot snapshot = catalog->loadCatalog(stop);
            // Whatever provider serves the catalog, the panel lists only a catalog that keeps
            // its contract, and never more tracks than it can show.
            scene::BackgroundAudioCatalogContractValidator::validate(snapshot);
            // Checked again because a stop may have been requested during the load; the caller
            // then gets a cancellation and not a late snapshot.
            support::throwIfCancelled(stop);
            // Cut only after validation, so the contract is checked on the full catalog. Of 130
            // tracks all are validated and the first 128 are listed.
            if (snapshot.audio.size() > kMaximumCatalogTracks)
                snapshot.audio.resize(kMaximumCatalogTracks);
            return snapshot;
        },
        [install](const WorkspaceAudioCatalogInstallRequest& request, std::stop_token stop) {
            return install->execute(installRequest(request), stop).track;
        }};
}

// Works like catalogClient: an injected client wins, and without the user library sources there is
// none.
std::optional<WorkspaceAudioUserLibraryClient> WorkspaceAudioComposition::userLibraryClient(
    const WorkspaceAudioEditingServices& services) const {
    if (services.userLibraryClient)
        return services.userLibraryClient;
    if (!useCases_->listUserAudio)
        return std::nullopt;
    // Dereferencing all three is valid after the single check above, since UseCases fills them
    // together.
    const scene::ListUserBackgroundAudioUseCase* list = &*useCases_->listUserAudio;
    const scene::InstallUserBackgroundAudioUseCase* install = &*useCases_->installUserAudio;
    const scene::OpenUserBackgroundAudioLibraryUseCase* open = &*useCases_->openUserLibrary;
    return WorkspaceAudioUserLibraryClient{
        [list](std::stop_token stop) {
            // User files carry no category of their own here, so each is listed under the model's
            // fixed user library category.
            std::vector<WorkspaceAudioCatalogItem> items;
            for (const scene::UserBackgroundAudioSummary& audio : list->execute({}, stop).audio)
                items.push_back({audio.id, WorkspaceAudioModel::kUserLibraryCategoryID, audio.title,
                                 audio.durationSeconds});
            return items;
        },
        [install](const WorkspaceAudioCatalogInstallRequest& request, std::stop_token stop) {
            return install->execute(installRequest(request), stop).track;
        },
        [open] { open->execute(); }};
}

// Can be called repeatedly for one session. A later call returns the existing composition and
// ignores its `services`. The session owns the new object, as the constructor makes it the parent.
WorkspaceAudioComposition& WorkspaceAudioComposition::install(
    WorkspaceSession& session, const WorkspaceAudioEditingServices& services) {
    if (WorkspaceAudioComposition* existing = of(session))
        return *existing;
    return *new WorkspaceAudioComposition(session, services);
}

// Finds the composition by the name and parent set in the constructor, and looks only among the
// session's direct children.
WorkspaceAudioComposition* WorkspaceAudioComposition::of(WorkspaceSession& session) {
    return session.findChild<WorkspaceAudioComposition*>(kAudioCompositionObjectName,
                                                         Qt::FindDirectChildrenOnly);
}

WorkspaceAudioComposition::WorkspaceAudioComposition(WorkspaceSession& session,
                                                     const WorkspaceAudioEditingServices& services)
    : session_(session) {
    // Has to exist before the model, which takes references to the use cases and clients that
    // point into them.
    useCases_ = std::make_unique<UseCases>(session.mutationCoordinator(), services.sources);
    WorkspaceSession* s = &session;
    audio_ = std::make_unique<WorkspaceAudioModel>(
        WorkspaceAudioModel::Collaborators{
            session.projectID(),
            scene::SceneFileURL::path(session.projectURL()),
            useCases_->importAudio,
            useCases_->updateAudio,
            useCases_->removeAudio,
            catalogClient(services),
            userLibraryClient(services),
            session.mutationQueue(),
            [s]() -> const scene::SceneDocument& { return s->documentStore().document(); },
            [s] {
                // Asked anew at each call, so the model works with the revision of that moment and
                // not the one at construction.
                return s->editors().expectedRevision(WorkspaceEditorKind::audio,
                                                     s->documentStore().revision());
            },
            {}},
        session.documentStore().document());
    // Done once the model is built: if an exception is thrown before this, the session is left
    // with no half-built child for `of` to find.
    setParent(&session);
    setObjectName(kAudioCompositionObjectName);
    session.editors().add(*audio_);
    audio_->setMediaCheck(&session.mediaCheck());
    // The session is the context object, so Qt drops the connection when the session goes and the
    // captured pointer is not used after that.
    connect(audio_.get(), &WorkspaceAudioModel::changed, &session,
            [s] { s->editorStateDidChange(); });
    waveform_ = std::make_unique<WorkspaceAudioTimelineWaveform>(*audio_);
}

// The waveform refers to the model and goes first. The model then leaves the session's editors
// before it is destroyed, so the registry never holds a dangling entry. `useCases_` is still alive
// throughout, as members are destroyed after this body.
WorkspaceAudioComposition::~WorkspaceAudioComposition() {
    waveform_.reset();
    if (audio_)
        session_.editors().remove(*audio_);
    audio_.reset();
}

// Registers the inspector section and the source of failure alerts with the view.
void WorkspaceAudioComposition::attach(WorkspaceView& view) {
    QPointer<WorkspaceAudioComposition> self(this);
    WorkspaceInspectorSection section;
    // Called later by the view, perhaps after the composition is gone; the guarded pointer then
    // yields no widget. Otherwise each call makes a new section on the same model.
    section.makeContent = [self]() -> QWidget* {
        return self ? new WorkspaceAudioSection(*self->audio_) : nullptr;
    };
    view.inspectorSections().registerSection(WorkspaceInspectorDestination::audio,
                                             std::move(section));
    view.failureAlerts().addSource(modelFailureAlertSource(
        "workspace.audio.failureTitle", WorkspaceFailureMessageStyle::detailed, audio_.get(),
        &WorkspaceAudioModel::clearFailure, &WorkspaceAudioModel::failureChanged));
}

}  // namespace mirel::workspace
