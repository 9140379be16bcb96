/*
 * Ties the device and appearance models to one workspace session and presents them to its view.
 * The session owns the composition as a child object, which install() creates and of() finds
 * again. The constructor builds both models on the session's document, mutation queue and
 * coordinator, adds them to the editor registry and connects their signals; the destructor takes
 * them out again. attach() then registers the inspector section and passes changes in selection
 * and screen video on to the view.
 */
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"

#include <QUrl>
#include <memory>
#include <optional>
#include <string>

#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Workspace/Devices/Appearance/WorkspaceDeviceAppearanceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceInspectorSection.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorSectionRegistry.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::workspace {

namespace {
// Set by the constructor and searched for by of(). Without it, install() would not find an
// existing composition and would make a second one.
constexpr const char* kDeviceCompositionObjectName = "workspace.device.composition";

// The services with the workspace's own catalog provider in the four catalog roles.
WorkspaceDeviceServices withCatalogProvider(const WorkspaceDeviceServices& services,
                                            catalog::ServerResourceCatalogProvider* provider) {
    // Without a provider of its own the session uses the services as they were given. Otherwise
    // one provider object fills the first four places, and the validators, reader, installer and
    // previews are taken over unchanged.
    if (provider == nullptr)
        return services;
    return WorkspaceDeviceServices{*provider,
                                   *provider,
                                   *provider,
                                   *provider,
                                   services.catalogValidator,
                                   services.screenValidator,
                                   services.articulationValidator,
                                   services.snapshotReader,
                                   services.resourceInstaller,
                                   services.previewImages,
                                   {}};
}

// The package folder of the session's project, which the session names by its file URL.
std::filesystem::path packageFolder(const std::string& projectURL) {
    const QUrl url(QString::fromStdString(projectURL));
    if (url.isLocalFile())
        return std::filesystem::path(url.toLocalFile().toStdString()).lexically_normal();
    return std::filesystem::path(projectURL).lexically_normal();
}
}  // namespace

// Can be called repeatedly: a session that has a composition gets the same one back, and the
// services passed the second time are ignored. The new object is not leaked, since its constructor
// makes the session its parent.
WorkspaceDeviceComposition& WorkspaceDeviceComposition::install(
    WorkspaceSession& session, const WorkspaceDeviceServices& services) {
    if (WorkspaceDeviceComposition* existing = of(session))
        return *existing;
    return *new WorkspaceDeviceComposition(session, services);
}

WorkspaceDeviceComposition* WorkspaceDeviceComposition::of(WorkspaceSession& session) {
    // Looks at direct children only, so a composition deeper in the object tree is not taken for
    // the session's own. Null means that none is installed.
    return session.findChild<WorkspaceDeviceComposition*>(kDeviceCompositionObjectName,
                                                          Qt::FindDirectChildrenOnly);
}

// services_ is made from catalogProvider_, so the provider has to be initialised first. C++
// follows the order of declaration in the class and not the order written here, so the two members
// must not be swapped.
WorkspaceDeviceComposition::WorkspaceDeviceComposition(WorkspaceSession& session,
                                                       const WorkspaceDeviceServices& services)
    : QObject(&session),
      session_(session),
      catalogProvider_(services.makeCatalogProvider ? services.makeCatalogProvider() : nullptr),
      services_(withCatalogProvider(services, catalogProvider_.get())) {
    setObjectName(kDeviceCompositionObjectName);
    WorkspaceSession* s = &session;
    // The return type is spelled out because a lambda would otherwise return a copy of the
    // document. Each call asks the store again, so the models see the document of that moment and
    // not the one present at construction.
    const auto document = [s]() -> const scene::SceneDocument& {
        return s->documentStore().document();
    };

    // The settings and the expected revision are passed as functions and read when needed; only
    // the last argument is a value taken now, as the starting state.
    appearance_ = std::make_unique<WorkspaceDeviceAppearanceModel>(
        WorkspaceDeviceAppearanceModel::Collaborators{
            session.projectID(), session.mutationCoordinator(), session.mutationQueue(),
            [s] {
                return scene::SceneDeviceAppearanceProjection::settings(
                    s->documentStore().document());
            },
            [s] {
                return s->editors().expectedRevision(WorkspaceEditorKind::deviceAppearance,
                                                     s->documentStore().revision());
            }},
        scene::SceneDeviceAppearanceProjection::settings(session.documentStore().document()));
    appearance_->setCanonicalDocumentSource(document);

    // Uses the member services_ and not the parameter, so that the session's own catalog provider
    // takes effect here as well.
    auto useCases = std::make_unique<WorkspaceDeviceUseCases>(session.mutationCoordinator(),
                                                              services_, services_.snapshotReader);
    model_ = std::make_unique<WorkspaceDeviceModel>(
        WorkspaceDeviceModel::Collaborators{
            session.projectID(), packageFolder(session.projectURL()), session.mutationQueue(),
            document,
            [s] {
                return s->editors().expectedRevision(WorkspaceEditorKind::device,
                                                     s->documentStore().revision());
            },
            session.mutationCoordinator(), services_.articulationValidator,
            services_.resourceInstaller, services_.previewImages},
        std::move(useCases));

    // Registered by reference, so both models must be taken out of the registry before they are
    // destroyed, as the destructor does.
    session.editors().add(*appearance_);
    session.editors().add(*model_);
    model_->setMediaCheck(&session.mediaCheck());
    // The person's undo, redo or history jump landed: a move of theirs still to be saved lands
    // on it.
    connect(&session.historyModel(), &WorkspaceHistoryModel::personsStepLanded, model_.get(),
            &WorkspaceDeviceModel::seeOwnStep);
    connect(&session.documentStore(), &WorkspaceDocumentStore::documentChanged, model_.get(),
            &WorkspaceDeviceModel::documentDidChange);
    // Both models report the start and end of their work to the same session method, so the
    // session hears of either one.
    connect(model_.get(), &WorkspaceDeviceModel::mutatingChanged, &session,
            [s] { s->editorStateDidChange(); });
    connect(appearance_.get(), &WorkspaceDeviceAppearanceModel::savingChanged, &session,
            [s] { s->editorStateDidChange(); });
}

// The session deletes its children before its own members, so the registry, the queue and the
// coordinator the models use are still there.
WorkspaceDeviceComposition::~WorkspaceDeviceComposition() {
    // The body of a destructor runs before the members are destroyed, so both models are still
    // alive while the registry lets go of them.
    session_.editors().remove(*model_);
    session_.editors().remove(*appearance_);
}

void WorkspaceDeviceComposition::setRenderStatus(WorkspaceDeviceRenderStatusReading* status,
                                                 QObject* owner) {
    // Replaced before the signal goes out, so a listener that reads the status in response gets
    // the new one. The target is tied to its owner object.
    renderStatus_ = WorkspaceWeakTarget<WorkspaceDeviceRenderStatusReading>(status, owner);
    Q_EMIT renderStatusChanged();
}

void WorkspaceDeviceComposition::setTimeline(WorkspaceDeviceTimelineControlling* timeline,
                                             QObject* owner) {
    timeline_ = WorkspaceWeakTarget<WorkspaceDeviceTimelineControlling>(timeline, owner);
    // The model gets the timeline as well, before the signal, so listeners find this object and
    // the model in agreement.
    model_->setArticulationTimeline(timeline, owner);
    Q_EMIT timelineChanged();
}

// The view and this composition may go in either order. The closures therefore hold guarded
// pointers, and a section asked for after the composition has gone gets null instead of a widget.
void WorkspaceDeviceComposition::attach(WorkspaceView& view) {
    QPointer<WorkspaceDeviceComposition> self(this);
    WorkspaceInspectorSection section;
    section.makeContent = [self]() -> QWidget* {
        if (!self)
            return nullptr;
        return new WorkspaceDeviceInspectorSection(*self, false);
    };
    section.makeHeaderAccessory = [self]() -> QWidget* {
        if (!self)
            return nullptr;
        return WorkspaceDeviceInspectorSection::makeDeviceCount(*self->model_);
    };
    view.inspectorSections().registerSection(WorkspaceInspectorDestination::device,
                                             std::move(section));
    view.setDevices(this, this);
    QPointer<WorkspaceView> viewPointer(&view);
    // The view is the context, so the connection ends with it. The flag tells the view whether the
    // selected screen holds a video.
    connect(model_.get(), &WorkspaceDeviceModel::selectionActivated, &view, [self, viewPointer] {
        if (self && viewPointer)
            viewPointer->deviceSelectionDidActivate(
                self->model_->selectedScreenVideoIdentity().has_value());
    });
    // A video that arrives on the selected device's screen (an import, an undo, the agent's write)
    // changes the selected screen video without a new selection, and reveals a hidden timeline too.
    auto lastVideo =
        std::make_shared<std::optional<std::string>>(model_->selectedScreenVideoIdentity());
    // The last identity is shared state of this connection. From none to "a" the view is told; a
    // further change with "a" still there is passed over; clearing it is stored but not told, so
    // an undo that brings "a" back is told again.
    connect(model_.get(), &WorkspaceDeviceModel::changed, &view, [self, viewPointer, lastVideo] {
        if (!self || !viewPointer)
            return;
        auto video = self->model_->selectedScreenVideoIdentity();
        if (video == *lastVideo)
            return;
        *lastVideo = std::move(video);
        // The new identity is already stored at this point, so a change set off by the view's
        // reaction does not report the same video twice.
        if (lastVideo->has_value())
            viewPointer->selectedScreenVideoDidChange();
    });
}

bool WorkspaceDeviceComposition::isMutating() const {
    return model_->isMutating();
}

bool WorkspaceDeviceComposition::canDuplicate() const {
    return model_->canDuplicate();
}

// Counts the canonical devices, while the controls of the selected device decide by devices().
int WorkspaceDeviceComposition::deviceCount() const {
    return static_cast<int>(model_->canonicalDevices().size());
}

bool WorkspaceDeviceComposition::hasValidSelection() const {
    return model_->validSelectedInstanceID().has_value();
}

void WorkspaceDeviceComposition::duplicateSelected() {
    model_->duplicateSelected();
}

void WorkspaceDeviceComposition::removeSelected() {
    model_->removeSelected();
}

void WorkspaceDeviceComposition::resetLayout() {
    model_->resetLayout();
}

// The connection lasts until the context or the model is gone. Each call adds another one, so
// observing twice with the same context runs the function twice for each change.
void WorkspaceDeviceComposition::observe(const QObject* context, std::function<void()> onChange) {
    connect(model_.get(), &WorkspaceDeviceModel::changed, context, std::move(onChange));
}

}  // namespace mirel::workspace
