/*
 * Wires background and environment editing into a workspace session. install() builds one
 * composition per session: the catalogs and use cases first, then the two models that hold
 * references to them, and last the registration with the session, which owns the composition as a
 * child object. The models share a gradient catalog and the session's mutation queue, and they ask
 * for the document and its revision through callbacks, so they see the state at the time of the
 * call. attach() then offers a view the inspector sections and failure alerts of both models, and
 * the destructor takes the models out of the editor registry before it destroys them.
 */
#include "Mirel/Workspace/Background/WorkspaceBackgroundComposition.h"

#include <QPointer>

#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalogIndex.h"
#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalogProvider.h"
#include "Mirel/Catalog/Wallpapers/FileWallpaperFavoritePreferencesStore.h"
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaUseCase.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/Background/Wallpapers/ImportWallpaperUseCase.h"
#include "Mirel/Scene/Background/Wallpapers/ListWallpapersUseCase.h"
#include "Mirel/Scene/Background/Wallpapers/PickRandomWallpaperUseCase.h"
#include "Mirel/Scene/Background/Wallpapers/ResolveWallpaperPreviewsUseCase.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperFavoritesUseCases.h"
#include "Mirel/Scene/Environment/ImportSceneEnvironmentImageUseCase.h"
#include "Mirel/Scene/Environment/ListEnvironmentPresetsUseCase.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/UpdateSceneEnvironmentUseCase.h"
#include "Mirel/Scene/Library/LoadEnvironmentPresetPreviewUseCase.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundSection.h"
#include "Mirel/Workspace/Background/WorkspaceGradientPresetCatalog.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentSection.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorSectionRegistry.h"
#include "Mirel/Workspace/Views/WorkspaceFailureAlerts.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::workspace {

namespace {
// The key of() searches by and the constructor sets; both must use this one constant, or install()
// would not find the existing composition and would build a second.
constexpr const char* kBackgroundCompositionObjectName = "workspace.background.composition";
}  // namespace

// The catalogs and use cases both models use; declared in dependency order.
struct WorkspaceBackgroundComposition::Catalogs {
    // A missing resources root turns into an empty path for both indexes, and an empty favourites
    // path selects the store's default file. The initializers run in the order the members are
    // declared, not in the order written here, and many of them take an earlier member.
    Catalogs(repository::WorkspaceMutationCoordinator& coordinator,
             const WorkspaceBackgroundEditingServices& services)
        : wallpaperIndex(services.resourcesRoot.value_or(std::filesystem::path())),
          wallpapers(wallpaperIndex),
          favoritesStore(services.wallpaperFavoritesFile.empty()
                             ? catalog::FileWallpaperFavoritePreferencesStore::defaultFileURL()
                             : services.wallpaperFavoritesFile),
          environmentIndex(services.resourcesRoot.value_or(std::filesystem::path())),
          environments(environmentIndex),
          updateBackground(coordinator, gradientPresets),
          importMedia(coordinator),
          importWallpaper(wallpapers, importMedia),
          listWallpapers(wallpapers),
          favorites(wallpapers, favoritesStore),
          pickRandomWallpaper(wallpapers),
          resolveWallpaperPreviews(wallpapers),
          updateEnvironment(coordinator, environments, gradientPresets),
          importEnvironmentImage(importMedia),
          listEnvironmentPresets(environments),
          loadEnvironmentPresetPreview(environments) {}

    // Has no entry in the initializer list but has to stay above updateBackground and
    // updateEnvironment, which receive it in their constructors.
    scene::ListGradientPresetsUseCase gradientPresets;
    catalog::BundledWallpaperCatalogIndex wallpaperIndex;
    catalog::BundledWallpaperCatalogProvider wallpapers;
    catalog::FileWallpaperFavoritePreferencesStore favoritesStore;
    catalog::BundledEnvironmentPresetCatalogIndex environmentIndex;
    catalog::BundledEnvironmentPresetCatalogProvider environments;
    scene::UpdateSceneBackgroundUseCase updateBackground;
    // Used by both importWallpaper and importEnvironmentImage, so it has to come before the two.
    scene::ImportSceneBackgroundMediaUseCase importMedia;
    scene::ImportWallpaperUseCase importWallpaper;
    scene::ListWallpapersUseCase listWallpapers;
    scene::WallpaperFavoritesUseCases favorites;
    scene::PickRandomWallpaperUseCase pickRandomWallpaper;
    scene::ResolveWallpaperPreviewsUseCase resolveWallpaperPreviews;
    scene::UpdateSceneEnvironmentUseCase updateEnvironment;
    scene::ImportSceneEnvironmentImageUseCase importEnvironmentImage;
    scene::ListEnvironmentPresetsUseCase listEnvironmentPresets;
    scene::LoadEnvironmentPresetPreviewUseCase loadEnvironmentPresetPreview;
};

// A repeated call returns the composition already there and does not look at its services
// argument, so the services of the first call stay in force.
WorkspaceBackgroundComposition& WorkspaceBackgroundComposition::install(
    WorkspaceSession& session, const WorkspaceBackgroundEditingServices& services) {
    if (WorkspaceBackgroundComposition* existing = of(session))
        return *existing;
    // Nothing holds the pointer here because the constructor makes the session the parent, and the
    // session deletes its children. If the constructor throws, new releases the memory and the
    // session has no child to delete.
    return *new WorkspaceBackgroundComposition(session, services);
}

// Gives null before install(). Only direct children are searched, so an object of the same name
// deeper in the tree is not taken for this one.
WorkspaceBackgroundComposition* WorkspaceBackgroundComposition::of(WorkspaceSession& session) {
    return session.findChild<WorkspaceBackgroundComposition*>(kBackgroundCompositionObjectName,
                                                              Qt::FindDirectChildrenOnly);
}

WorkspaceBackgroundComposition::WorkspaceBackgroundComposition(
    WorkspaceSession& session, const WorkspaceBackgroundEditingServices& services)
    : session_(session) {
    // Comes first: the gradient catalog and both models are given references into it.
    catalogs_ = std::make_unique<Catalogs>(session.mutationCoordinator(), services);
    gradientCatalog_ = std::make_unique<WorkspaceGradientPresetCatalog>(catalogs_->gradientPresets);
    // The callbacks capture this plain pointer. It stays valid for them because the models that
    // hold them are destroyed with this composition, which does not outlive its parent session.
    WorkspaceSession* s = &session;
    const scene::SceneDocument& document = session.documentStore().document();
    // The session names its package by a file URL.
    const std::filesystem::path packageFolder = scene::SceneFileURL::path(session.projectURL());
    // The callbacks fetch from the store on each call, so an edit made after construction is seen.
    // The one returning the document spells out its reference type, since a lambda with a deduced
    // type would return a copy of the whole document.
    background_ = std::make_unique<WorkspaceBackgroundModel>(
        WorkspaceBackgroundModel::Collaborators{
            session.projectID(), packageFolder, catalogs_->updateBackground, catalogs_->importMedia,
            catalogs_->importWallpaper, catalogs_->listWallpapers, catalogs_->favorites,
            catalogs_->pickRandomWallpaper, *gradientCatalog_, catalogs_->resolveWallpaperPreviews,
            session.mutationQueue(),
            [s] {
                return scene::SceneBackgroundProjection::settings(s->documentStore().document());
            },
            [s]() -> const scene::SceneDocument& { return s->documentStore().document(); },
            [s] {
                // Passes the store's revision of the moment together with the editor kind; the
                // environment model asks in the same way under its own kind, so the two must not
                // be swapped.
                return s->editors().expectedRevision(WorkspaceEditorKind::background,
                                                     s->documentStore().revision());
            }},
        document);
    // Tests the optional itself, so without a resources root the model is given no image folder,
    // rather than one built from an empty path.
    if (services.resourcesRoot)
        background_->setWallpaperImageRoot(*services.resourcesRoot / "Wallpapers" / "Images");
    // Takes the same gradient catalog, package folder and mutation queue as the background model,
    // but its own use cases.
    environment_ = std::make_unique<WorkspaceEnvironmentModel>(
        WorkspaceEnvironmentModel::Collaborators{
            session.projectID(), packageFolder, catalogs_->updateEnvironment,
            catalogs_->importEnvironmentImage, catalogs_->listEnvironmentPresets, *gradientCatalog_,
            catalogs_->loadEnvironmentPresetPreview, session.mutationQueue(),
            [s] {
                return scene::SceneEnvironmentProjection::settings(s->documentStore().document());
            },
            [s]() -> const scene::SceneDocument& { return s->documentStore().document(); },
            [s] {
                return s->editors().expectedRevision(WorkspaceEditorKind::environment,
                                                     s->documentStore().revision());
            }},
        document);
    // Registered only once both are built, so that a failure leaves the session untouched.
    setParent(&session);
    // From here on of() can find this object, as that takes both the parent and the name.
    setObjectName(kBackgroundCompositionObjectName);
    // Each add() has its remove() in the destructor; a further model needs both.
    session.editors().add(*background_);
    session.editors().add(*environment_);
    background_->setMediaCheck(&session.mediaCheck());
    environment_->setMediaCheck(&session.mediaCheck());
    // The session is the context object, so Qt drops the connection when either the model or the
    // session is destroyed. Both models report to the same session method.
    connect(background_.get(), &WorkspaceBackgroundModel::changed, &session,
            [s] { s->editorStateDidChange(); });
    connect(environment_.get(), &WorkspaceEnvironmentModel::changed, &session,
            [s] { s->editorStateDidChange(); });
}

// The session deletes its children before its own members, so the registry, the queue and the
// coordinator the models use are still there.
WorkspaceBackgroundComposition::~WorkspaceBackgroundComposition() {
    // Removal has to come before the resets below, so that the registry is not left with a
    // reference to a destroyed model.
    if (background_)
        session_.editors().remove(*background_);
    if (environment_)
        session_.editors().remove(*environment_);
    // Reset by hand while catalogs_ and gradientCatalog_ still exist, because the models were
    // given references to both; this holds whatever order the members are declared in.
    environment_.reset();
    background_.reset();
}

void WorkspaceBackgroundComposition::attach(WorkspaceView& view) {
    // The view keeps the factories below and may call them after this composition is gone. The
    // guarded pointer is null by then, and the factory returns no widget instead of reaching for a
    // destroyed model.
    QPointer<WorkspaceBackgroundComposition> self(this);
    WorkspaceInspectorSection background;
    // The section is built when the factory is called, not here, and each call makes a new one. No
    // parent is passed, so the widget is the caller's to place and own.
    background.makeContent = [self]() -> QWidget* {
        return self ? new WorkspaceBackgroundSection(*self->background_, false) : nullptr;
    };
    view.inspectorSections().registerSection(WorkspaceInspectorDestination::background,
                                             std::move(background));
    WorkspaceInspectorSection environment;
    environment.makeContent = [self]() -> QWidget* {
        return self ? new WorkspaceEnvironmentSection(*self->environment_, false) : nullptr;
    };
    view.inspectorSections().registerSection(WorkspaceInspectorDestination::environment,
                                             std::move(environment));

    // The source gets the model, the method that clears its failure and the signal that announces
    // a change. The methods are named differently in the two models, clearFailure and
    // dismissFailure, which is why they are passed as member pointers.
    view.failureAlerts().addSource(modelFailureAlertSource(
        "workspace.background.saveFailed", WorkspaceFailureMessageStyle::plain, background_.get(),
        &WorkspaceBackgroundModel::clearFailure, &WorkspaceBackgroundModel::failureChanged));

    view.failureAlerts().addSource(modelFailureAlertSource(
        "workspace.environment.failureTitle", WorkspaceFailureMessageStyle::detailed,
        environment_.get(), &WorkspaceEnvironmentModel::dismissFailure,
        &WorkspaceEnvironmentModel::failureChanged));
}

}  // namespace mirel::workspace
