#include "Mirel/Workspace/Audio/WorkspaceAudioComposition.h"

#include <QPointer>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Scene/Audio/ImportSceneAudioUseCase.h"
#include "Mirel/Scene/Audio/SceneAudioChangeUseCases.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioSection.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorSectionRegistry.h"
#include "Mirel/Workspace/Views/WorkspaceFailureAlerts.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::workspace {

namespace {
constexpr const char* kObjectName = "workspace.audio.composition";
}  // namespace

struct WorkspaceAudioComposition::UseCases {
    explicit UseCases(repository::WorkspaceMutationCoordinator& coordinator)
        : importAudio(coordinator), updateAudio(coordinator), removeAudio(coordinator) {}

    scene::ImportSceneAudioUseCase importAudio;
    scene::UpdateSceneAudioUseCase updateAudio;
    scene::RemoveSceneAudioUseCase removeAudio;
};

WorkspaceAudioComposition& WorkspaceAudioComposition::install(
    WorkspaceSession& session, const WorkspaceAudioEditingServices& services) {
    if (WorkspaceAudioComposition* existing = of(session))
        return *existing;
    return *new WorkspaceAudioComposition(session, services);
}

WorkspaceAudioComposition* WorkspaceAudioComposition::of(WorkspaceSession& session) {
    return session.findChild<WorkspaceAudioComposition*>(kObjectName, Qt::FindDirectChildrenOnly);
}

WorkspaceAudioComposition::WorkspaceAudioComposition(WorkspaceSession& session,
                                                     const WorkspaceAudioEditingServices& services)
    : session_(session) {
    useCases_ = std::make_unique<UseCases>(session.mutationCoordinator());
    WorkspaceSession* s = &session;
    audio_ = std::make_unique<WorkspaceAudioModel>(
        WorkspaceAudioModel::Collaborators{
            session.projectID(),
            scene::SceneFileURL::path(session.projectURL()),
            useCases_->importAudio,
            useCases_->updateAudio,
            useCases_->removeAudio,
            services.catalogClient,
            services.userLibraryClient,
            session.mutationQueue(),
            [s]() -> const scene::SceneDocument& { return s->documentStore().document(); },
            [s] {
                return s->editors().expectedRevision(WorkspaceEditorKind::audio,
                                                     s->documentStore().revision());
            },
            {}},
        session.documentStore().document());
    setParent(&session);
    setObjectName(kObjectName);
    session.editors().add(*audio_);
    connect(audio_.get(), &WorkspaceAudioModel::changed, &session,
            [s] { s->editorStateDidChange(); });
}

WorkspaceAudioComposition::~WorkspaceAudioComposition() {
    if (audio_)
        session_.editors().remove(*audio_);
    audio_.reset();
}

void WorkspaceAudioComposition::attach(WorkspaceView& view) {
    QPointer<WorkspaceAudioComposition> self(this);
    WorkspaceInspectorSection section;
    section.makeContent = [self]() -> QWidget* {
        return self ? new WorkspaceAudioSection(*self->audio_) : nullptr;
    };
    view.inspectorSections().registerSection(WorkspaceInspectorDestination::audio,
                                             std::move(section));
    WorkspaceFailureAlertSource alerts;
    alerts.titleKey = "workspace.audio.failureTitle";
    alerts.messageStyle = WorkspaceFailureMessageStyle::detailed;
    alerts.failure = [self]() -> std::optional<scene::ProjectOperationFailure> {
        return self ? self->audio_->failure() : std::nullopt;
    };
    alerts.dismiss = [self] {
        if (self)
            self->audio_->clearFailure();
    };
    alerts.observe = [self](const QObject* context, std::function<void()> onChange) {
        if (self)
            QObject::connect(self->audio_.get(), &WorkspaceAudioModel::failureChanged, context,
                             std::move(onChange));
    };
    view.failureAlerts().addSource(std::move(alerts));
}

}  // namespace mirel::workspace
