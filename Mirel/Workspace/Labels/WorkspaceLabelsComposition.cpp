/*
 * Builds the label editing of one session and wires it to that session and to a window. Data runs
 * from the session's document through the projection into the model, and edits go back through the
 * update use case in the session's mutation queue. The font adapters, the use cases and the model
 * refer to each other by reference, so they are built in that order and the model is dropped
 * first. The window side reaches this object through guarded pointers, since its callbacks may run
 * after the session has deleted it.
 */
#include "Mirel/Workspace/Labels/WorkspaceLabelsComposition.h"

#include <QPointer>

#include "Mirel/Catalog/Fonts/FontconfigDirectionalLabelFontCatalogProvider.h"
#include "Mirel/Catalog/Fonts/FontconfigDirectionalLabelFontValidator.h"
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Labels/UseCases/ListInstalledDirectionalLabelFontsUseCase.h"
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelsUseCase.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsPositionEditing.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsSection.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorSectionRegistry.h"
#include "Mirel/Workspace/Views/WorkspaceFailureAlerts.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::workspace {

namespace {
constexpr const char* kLabelsCompositionObjectName = "workspace.labels.composition";
}  // namespace

// The font adapters and the use cases over them, in dependency order.
struct WorkspaceLabelsComposition::Services {
    // Each adapter is chosen on its own: with only a validator given, the catalog is still the
    // system's. A given adapter is referred to, not owned.
    Services(repository::WorkspaceMutationCoordinator& coordinator,
             const WorkspaceLabelsEditingServices& services)
        : fontValidator(services.fontValidator ? *services.fontValidator : systemValidator),
          fontCatalog(services.fontCatalog ? *services.fontCatalog : systemCatalog),
          updateLabels(coordinator, fontValidator),
          listInstalledFonts(fontCatalog) {}

    // Members are initialised in declaration order: the system adapters must precede the
    // references that may bind to them, and those references the use cases built on them.
    catalog::FontconfigDirectionalLabelFontValidator systemValidator;
    catalog::FontconfigDirectionalLabelFontCatalogProvider systemCatalog;
    const scene::SceneDirectionalLabelFontValidating& fontValidator;
    const scene::InstalledDirectionalLabelFontCatalogProviding& fontCatalog;
    scene::UpdateSceneDirectionalLabelsUseCase updateLabels;
    scene::ListInstalledDirectionalLabelFontsUseCase listInstalledFonts;
};

WorkspaceLabelsComposition& WorkspaceLabelsComposition::install(
    WorkspaceSession& session, const WorkspaceLabelsEditingServices& services) {
    // A second call returns the first composition and ignores its `services`.
    if (WorkspaceLabelsComposition* existing = of(session))
        return *existing;
    // Not leaked: the constructor makes the session the parent as it registers. If it throws
    // before that, the language frees the memory and `of` still finds nothing.
    return *new WorkspaceLabelsComposition(session, services);
}

WorkspaceLabelsComposition* WorkspaceLabelsComposition::of(WorkspaceSession& session) {
    return session.findChild<WorkspaceLabelsComposition*>(kLabelsCompositionObjectName,
                                                          Qt::FindDirectChildrenOnly);
}

WorkspaceLabelsComposition::WorkspaceLabelsComposition(
    WorkspaceSession& session, const WorkspaceLabelsEditingServices& services)
    : session_(session) {
    services_ = std::make_shared<Services>(session.mutationCoordinator(), services);
    // The callbacks capture the session itself and read its document and revision on each call, so
    // a save sees what is stored then, not what was stored at construction.
    WorkspaceSession* s = &session;
    model_ = std::make_unique<WorkspaceLabelsModel>(
        WorkspaceLabelsModel::Collaborators{
            session.projectID(), services_->updateLabels, session.mutationQueue(),
            [s] {
                return scene::SceneDirectionalLabelProjection::settings(
                    s->documentStore().document());
            },
            [s] {
                return s->editors().expectedRevision(WorkspaceEditorKind::labels,
                                                     s->documentStore().revision());
            },
            [s]() -> const scene::SceneDocument& { return s->documentStore().document(); }},
        session.documentStore().document());
    // Registered only once built, so that a failure leaves the session untouched.
    setParent(&session);
    // `of` searches by this name among direct children, so both the parent and the name are needed
    // for it to find the composition.
    setObjectName(kLabelsCompositionObjectName);
    session.editors().add(*model_);
    connect(model_.get(), &WorkspaceLabelsModel::changed, &session,
            [s] { s->editorStateDidChange(); });
    // The check starts from a zero timer, so a missing font is reported only after `install` has
    // returned and `attach` can have added the alerts. The model keeps the validator's address for
    // later checks.
    model_->validateStoredFontOnOpen(services_->fontValidator);
}

// The session deletes its children before its own members, so the registry, the queue and the
// coordinator the model uses are still there.
WorkspaceLabelsComposition::~WorkspaceLabelsComposition() {
    // The registry was given a reference to the model, so the entry goes before the model does.
    if (model_)
        session_.editors().remove(*model_);
    // Destroying the model cancels its save loop and font check while `services_` still holds the
    // use case and validator it refers to.
    model_.reset();
}

std::shared_ptr<const scene::ListInstalledDirectionalLabelFontsUseCase>
WorkspaceLabelsComposition::listInstalledFonts() const {
    // An aliasing pointer: it points at the use case but shares ownership of the whole `Services`,
    // which keeps the system catalog behind it alive too.
    return {services_, &services_->listInstalledFonts};
}

std::string WorkspaceLabelsComposition::failureTitleKey(
    const scene::ProjectOperationFailure& failure) {
    // The code alone does not single out a missing font, so the message must match as well, either
    // the use case's or the model's own. The same code with another message gets the general save
    // title.
    const bool fontMissing =
        failure.code == scene::ProjectOperationFailure::Code::invalidDirectionalLabels &&
        (failure.message ==
             scene::UpdateSceneDirectionalLabelsUseCase::fontNotInstalledFailure().message ||
         failure.message == WorkspaceLabelsModel::fontNotInstalledFailure().message);
    return fontMissing ? "workspace.labels.fontMissingTitle" : "workspace.labels.saveFailed";
}

void WorkspaceLabelsComposition::attach(WorkspaceView& view) {
    QPointer<WorkspaceLabelsComposition> self(this);
    WorkspaceInspectorSection labels;
    labels.makeContent = [self]() -> QWidget* {
        // `positionEditing_` is read when the content is made; setting it afterwards does not
        // change content already built.
        if (!self)
            return nullptr;
        return new WorkspaceLabelsInspectorContent(*self->model_, self->listInstalledFonts(),
                                                   self->positionEditing_);
    };
    view.inspectorSections().registerSection(WorkspaceInspectorDestination::labels,
                                             std::move(labels));

    WorkspaceFailureAlertSource edits = modelFailureAlertSource(
        "workspace.labels.saveFailed", WorkspaceFailureMessageStyle::plain, model_.get(),
        &WorkspaceLabelsModel::clearFailure, &WorkspaceLabelsModel::failureChanged);
    // Chooses the title from the failure itself, so a missing font is not announced as a failed
    // save.
    edits.titleKeyOf = &WorkspaceLabelsComposition::failureTitleKey;
    view.failureAlerts().addSource(std::move(edits));
    // A label position that could not be saved is the labels' failure too.
    WorkspaceFailureAlertSource position;
    position.titleKey = "workspace.labels.saveFailed";
    position.messageStyle = WorkspaceFailureMessageStyle::plain;
    position.failure = [self]() -> std::optional<scene::ProjectOperationFailure> {
        if (!self || !self->positionEditing_)
            return std::nullopt;
        return self->positionEditing_->positionFailure();
    };
    position.dismiss = [self] {
        if (self && self->positionEditing_)
            self->positionEditing_->clearPositionFailure();
    };
    position.observe = [self](const QObject* context, std::function<void()> onChange) {
        // With no position editing set when this runs, `onChange` is dropped, and a later
        // `setPositionEditing` does not connect it.
        if (self && self->positionEditing_)
            self->positionEditing_->observe(context, std::move(onChange));
    };
    view.failureAlerts().addSource(std::move(position));
}

}  // namespace mirel::workspace
