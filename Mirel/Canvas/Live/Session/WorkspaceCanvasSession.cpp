/*
 * Turns the open document, the presented time and the editors' unsaved edits into the inputs a
 * canvas view draws, and commits device moves made on the canvas back to the document. The
 * constructor builds what a view borrows; makeCanvasArea assembles the view around it and gives it
 * a provider that calls inputs(). Setters store their value and ask the view to refresh, so they
 * also work before a view exists. Each call to inputs() starts from saved values, lays previews
 * over them, finds media files and ends by removing unusable copies. The session itself stands in
 * as device editor when setDeviceEditing is given none.
 */
#include "Mirel/Canvas/Live/Session/WorkspaceCanvasSession.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentController.h"
#include "Mirel/Canvas/Live/Background/WorkspaceSceneBackgroundController.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceRenderAssetLoading.h"
#include "Mirel/Canvas/Live/Screens/WorkspaceDeviceScreenState.h"
#include "Mirel/Canvas/Live/Session/WorkspaceCanvasLivePreviewing.h"
#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderStatus.h"
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadingView.h"
#include "Mirel/Canvas/Live/View/QtWorkspaceSceneWorkScheduler.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasView.h"
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyFactory.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationTimelineEvaluator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollTimelineEvaluator.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceTransformUseCase.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelTimelineEvaluator.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"

namespace mirel::canvas {

namespace {

// Tells, along the bottom of the canvas, that the picture lighting the scene can no longer be
// read; hidden while there is nothing to tell. It follows the canvas area's size.
class CanvasLightingNotice final : public QLabel {
public:
    explicit CanvasLightingNotice(QWidget* area) : QLabel(area) {
        // The file's name is outside text: never read as markup.
        setTextFormat(Qt::PlainText);
        // Wrapping lets the text grow downwards once place() has fixed the width, so a long file
        // name does not run past the area's edge.
        setWordWrap(true);
        setMargin(10);
        // The notice lies over the canvas, so clicks and drags on it must reach the view below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px;")
                          .arg(widgets::Palette::panel().name(),
                               widgets::Palette::timelineTextSecondary().name()));
        // No layout manages the notice; watching the area's resize events is what keeps it at the
        // bottom edge.
        area->installEventFilter(this);
        hide();
        widgets::Localization::shared().track(this, [this] { showFile(file_); });
    }

    // Taking the file by value matters: the localization callback passes file_ itself, and the
    // copy is complete before file_ is assigned again. An empty value hides the notice.
    void showFile(std::optional<std::filesystem::path> file) {
        file_ = std::move(file);
        if (!file_) {
            hide();
            return;
        }
        setText(widgets::localized("workspace.canvas.lightingUnreadable",
                                   {{"file", file_->filename().string()}}));
        // Placed after the text is set, because the height, and with it the top edge, depends on
        // how the new text wraps. It is then raised, as the canvas view is a sibling that could
        // cover it.
        place();
        show();
        raise();
    }

protected:
    // Acts on a resize only while a file is being told about; a hidden notice is placed when it is
    // next shown. Returning false leaves the event to the area, which still has to lay out its own
    // contents.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize && file_) {
            place();
        }
        return false;
    }

private:
    // Keeps 16 pixels free on the left, right and bottom. In an area of 1000 by 600 the width is
    // 968, and a notice 40 high lands at (16, 544). An area 90 wide would leave 58, so the floor
    // of 80 applies, and the top edge never goes above 0. The width is fixed before adjustSize
    // because the wrapped height follows from it.
    void place() {
        const QWidget* area = parentWidget();
        const int width = std::max(area->width() - 32, 80);
        setFixedWidth(width);
        adjustSize();
        move(16, std::max(area->height() - height() - 16, 0));
    }

    // The file being told about; empty exactly when the notice has been asked to hide, which is
    // what the resize handler tests.
    std::optional<std::filesystem::path> file_;
};

}  // namespace

namespace {

// The file of a project media record inside the project package; nothing when the record is
// missing or its path would leave the package.
std::optional<WorkspaceSceneProjectFile> projectMediaFile(
    const scene::SceneBackgroundMediaSettings& media, const scene::SceneDocument& document,
    const std::filesystem::path& projectURL) {
    // Without a package folder the join at the end would give a bare relative path, read against
    // the process's working folder.
    if (projectURL.empty()) {
        return std::nullopt;
    }
    std::optional<scene::SceneBackgroundAssetRecord> record;
    // A document whose asset records do not read counts as having no file, so the rest of the
    // scene can still be drawn.
    try {
        record = scene::SceneBackgroundAssetProjection::record(media.reference.assetID, document);
    } catch (...) {
        return std::nullopt;
    }
    if (!record || record->relativePath.empty()) {
        return std::nullopt;
    }
    // Normalizing first folds inner steps: "media/../a.png" becomes "a.png" and passes, while
    // "media/../../a.png" becomes "../a.png" and is refused by the loop below. The test works on
    // the path's text and does not need the file to exist.
    const std::filesystem::path relative =
        std::filesystem::path(record->relativePath).lexically_normal();
    // An absolute path has to be refused before the join, since joining one replaces the project
    // folder altogether. "." would name the package folder itself rather than a file in it.
    if (relative.is_absolute() || relative.empty() || relative == ".") {
        return std::nullopt;
    }
    for (const auto& part : relative) {
        if (part == "..") {
            return std::nullopt;
        }
    }
    return WorkspaceSceneProjectFile{projectURL, projectURL / relative};
}

// A media file an editor shows before it is saved: read inside the project package when it lies
// there, else inside its own folder (a file being imported from elsewhere).
WorkspaceSceneProjectFile previewMediaFile(const std::filesystem::path& file,
                                           const std::filesystem::path& projectURL) {
    const std::filesystem::path normalized = file.lexically_normal();
    if (!projectURL.empty()) {
        // With the project at /w/p, the file /w/p/media/a.png gives "media/a.png" and keeps the
        // project as its root. /w/x/a.png gives "../x/a.png", so its own folder /w/x becomes the
        // root. The result is empty when the two paths cannot be related, such as one absolute and
        // one relative, and that also counts as outside.
        const std::filesystem::path relative = normalized.lexically_relative(projectURL);
        if (!relative.empty() && *relative.begin() != "..")
            return {projectURL, normalized};
    }
    return {normalized.parent_path(), normalized};
}

// Swallows every exception, so one unreadable section of a document costs that section alone and
// not the whole picture. Callers name Value explicitly, which lets them pass a bare {} as the
// fallback.
template <typename Value, typename Read>
Value readOr(Read read, Value fallback) {
    try {
        return read();
    } catch (...) {
        return fallback;
    }
}

// The session holds its package as a file URL; the standardized folder, or empty without one.
std::filesystem::path projectPackagePath(const std::string& projectURL) {
    // An empty result is the sign for "no package" that the callers test, so it is passed on
    // without being standardized.
    std::filesystem::path path = scene::SceneFileURL::path(projectURL);
    if (!path.empty()) {
        path = scene::SceneFileURL::standardized(path);
    }
    return path;
}

// The saved document's settings and the camera and labels at the presented time. A section that
// does not read falls back to its workspace default.
void readSavedSettings(WorkspaceDeviceSceneInputs& inputs, const scene::SceneDocument& document,
                       double time) {
    inputs.appearance = readOr<scene::SceneDeviceAppearanceSettings>(
        [&] { return scene::SceneDeviceAppearanceProjection::settings(document); }, {});
    // One evaluation supplies both the settings and the orientation, so the two belong to the same
    // moment.
    const auto camera = scene::SceneCameraTimelineEvaluator::evaluate(document, time);
    inputs.camera = camera.settings;
    inputs.orientationOverride = camera.orientation;
    inputs.background = readOr<scene::SceneBackgroundSettings>(
        [&] { return scene::SceneBackgroundProjection::settings(document); },
        scene::SceneBackgroundSettings::workspaceDefault());
    inputs.environment = readOr<scene::SceneEnvironmentSettings>(
        [&] { return scene::SceneEnvironmentProjection::settings(document); },
        scene::SceneEnvironmentSettings::workspaceDefault());
    inputs.labels = readOr<scene::SceneDirectionalLabelSettings>(
        [&] { return scene::SceneDirectionalLabelProjection::settings(document); },
        scene::SceneDirectionalLabelSettings::workspaceDefault());
    // The position moves along the timeline while the label settings above do not, hence a
    // separate evaluation at the presented time.
    inputs.labelsPosition = scene::SceneDirectionalLabelTimelineEvaluator::evaluate(document, time);
}

// The media files the editors preview; none: the file the settings' asset record names.
struct PreviewMediaFiles {
    std::optional<std::filesystem::path> background;
    std::optional<std::filesystem::path> environment;
};

// What the editors show before it is saved replaces the saved values. The camera and labels
// follow the timeline alone while it plays.
PreviewMediaFiles applyLivePreview(WorkspaceDeviceSceneInputs& inputs,
                                   const WorkspaceCanvasLivePreviewing* preview, bool isPlaying) {
    // Has to run after the saved settings are read, because it overwrites them in place. The media
    // files are returned apart from the settings: finding the file to show needs the document and
    // the project folder too, and happens in resolveMediaFiles.
    PreviewMediaFiles files;
    if (preview == nullptr) {
        return files;
    }
    if (auto camera = preview->camera(); camera && !isPlaying) {
        inputs.camera = camera->settings;
        inputs.orientationOverride = camera->orientation;
        inputs.isCameraInteracting = camera->isInteracting;
    }
    // Unlike the camera and the labels' position, this preview also applies while the timeline
    // plays, as do the environment and the label settings.
    if (auto background = preview->background()) {
        inputs.background = background->settings;
        files.background = background->mediaFile;
    }
    if (auto environment = preview->environment()) {
        inputs.environment = environment->settings;
        files.environment = environment->mediaFile;
    }
    if (auto labels = preview->labels()) {
        inputs.labels = std::move(*labels);
    }
    if (!isPlaying) {
        if (auto position = preview->labelsPosition())
            inputs.labelsPosition = *position;
    }
    return files;
}

// The media the background's mode shows; nullptr for a mode without media or with none set.
const scene::SceneBackgroundMediaSettings* shownBackgroundMedia(
    const scene::SceneBackgroundSettings& background) {
    // The pointer leads into the settings passed in, so it is good only while they live and their
    // media is not replaced. The caller uses it at once and writes to a different field.
    switch (background.mode) {
        case scene::SceneBackgroundMode::image:
            return background.image ? &*background.image : nullptr;
        case scene::SceneBackgroundMode::desktopImage:
            return background.desktopImage ? &*background.desktopImage : nullptr;
        case scene::SceneBackgroundMode::video:
            return background.video ? &*background.video : nullptr;
        default:
            return nullptr;
    }
}

// Works on the settings after previews were applied, so the previewed mode decides which media is
// looked up. If the document saves an image background and the editor previews a video, the
// video's file is found: the previewed file if there is one, else the one its asset record names.
// Modes without media leave the file unset.
void resolveMediaFiles(WorkspaceDeviceSceneInputs& inputs, const PreviewMediaFiles& previewFiles,
                       const scene::SceneDocument& document,
                       const std::filesystem::path& projectURL) {
    if (const auto* media = shownBackgroundMedia(inputs.background)) {
        inputs.backgroundMediaFile = WorkspaceCanvasSession::shownMediaFile(
            *media, previewFiles.background, document, projectURL);
    }
    if (inputs.environment.mode == scene::SceneEnvironmentMode::image && inputs.environment.image) {
        inputs.environmentImageFile = WorkspaceCanvasSession::shownMediaFile(
            *inputs.environment.image, previewFiles.environment, document, projectURL);
    }
}

// Leaves out the project copies the media check found missing or changed: the canvas draws no
// bytes the person never chose, and shows those copies as the editors do, as missing. A copy the
// project's import is still making has no file yet and is left out until it lands. A preview of
// a file being imported is no project copy and stays.
void withoutUnusableCopies(WorkspaceDeviceSceneInputs& inputs,
                           const workspace::WorkspaceProjectMediaCheck& check,
                           const std::filesystem::path& projectURL) {
    // Both reasons to leave a copy out are asked by its path relative to the package, which is the
    // form asset records hold.
    const auto isUnusableCopy = [&](const std::string& relativePath) {
        return check.isUnusable(relativePath) || check.isBeingCopied(relativePath);
    };
    // The root tells project copies from files being imported: previewMediaFile gives an outside
    // file its own folder as root, so it does not match and stays. For a project at /w/p, the file
    // /w/p/media/a.png is asked about as "media/a.png", with forward slashes on every platform. A
    // previewed file that already lies in the package is checked like any other copy.
    const auto isUnusable = [&](const std::optional<WorkspaceSceneProjectFile>& file) {
        return file && file->packageRoot == projectURL &&
               isUnusableCopy(file->path.lexically_relative(projectURL).generic_string());
    };
    if (isUnusable(inputs.backgroundMediaFile)) {
        inputs.backgroundMediaFile.reset();
    }
    if (isUnusable(inputs.environmentImageFile)) {
        inputs.environmentImageFile.reset();
    }
    // Screen media is handed on as records rather than as files, so here the record itself is
    // dropped.
    std::erase_if(inputs.screenAssetRecordsByID,
                  [&](const auto& entry) { return isUnusableCopy(entry.second.relativePath); });
}

// The device transforms, articulation values and screen scroll progress the timeline's clips give
// at the presented time; a timeline that does not read gives none.
void evaluateTimelineClips(WorkspaceDeviceSceneInputs& inputs, const scene::SceneDocument& document,
                           double time) {
    // The revision is set even if the evaluation below fails, so an empty list still says which
    // document it was made from.
    inputs.transformTimelinePresentation.documentRevision = document.revision;
    inputs.transformTimelinePresentation.evaluations =
        readOr<std::vector<scene::SceneDeviceTransformEvaluation>>(
            [&] { return scene::SceneDeviceTransformTimelineEvaluator::evaluate(document, time); },
            {});
    // Values are keyed by device. Should two evaluations name the same device, the later one
    // replaces the earlier.
    for (const auto& evaluation : readOr<std::vector<scene::SceneDeviceArticulationEvaluation>>(
             [&] {
                 return scene::SceneDeviceArticulationTimelineEvaluator::evaluate(document, time);
             },
             {})) {
        inputs.articulationTimelinePresentation.valuesByInstanceID[evaluation.targetInstanceID] =
            evaluation.values;
    }
    for (const auto& evaluation : readOr<std::vector<scene::SceneDeviceScreenScrollEvaluation>>(
             [&] {
                 return scene::SceneDeviceScreenScrollTimelineEvaluator::evaluate(document, time);
             },
             {})) {
        // Two levels of keys: the device instance outside, its screen slots inside, since one
        // device can have several screens.
        inputs.screenScrollProgressByInstanceID[evaluation.targetInstanceID] =
            evaluation.verticalProgressByScreenSlotID;
    }
}

}  // namespace

WorkspaceCanvasSession::WorkspaceCanvasSession(workspace::WorkspaceSession& session,
                                               Services services, QObject* parent)
    : QObject(parent), session_(session), services_(std::move(services)) {
    // Made first, because the status objects below, and later the view's controllers, are handed
    // its scheduling.
    scheduler_ = new QtWorkspaceSceneWorkScheduler(this);
    modelResolver_ = std::make_shared<catalog::BundledDeviceModelResolver>(
        catalog::BundledDeviceCatalogFastIndex::shared());
    // Built from a reference to the model resolver, so that one must exist first and live at least
    // as long.
    assetResolver_ = std::make_shared<WorkspaceDeviceRenderAssetResolver>(*modelResolver_);
    if (services_.shippedResourcesRoot) {
        // The provider is built from the index next to it. Members are constructed in order of
        // declaration and destroyed in reverse, so index has to stay above provider.
        struct OwnedPresets {
            explicit OwnedPresets(const std::filesystem::path& root)
                : index(root), provider(index) {}
            catalog::BundledEnvironmentPresetCatalogIndex index;
            catalog::BundledEnvironmentPresetCatalogProvider provider;
        };
        auto owned = std::make_shared<OwnedPresets>(*services_.shippedResourcesRoot);
        // Points at the provider but shares ownership of the whole pair, so the index stays alive
        // as long as anyone holds the presets.
        presets_ = std::shared_ptr<catalog::BundledEnvironmentPresetCatalogProvider>(
            owned, &owned->provider);
    }
    skyFactory_ = std::make_shared<WorkspaceSceneSkyFactory>();
    renderStatus_ = new WorkspaceDeviceRenderStatus(scheduler_->scheduling(), {}, this);
    initialStatus_ = new WorkspaceInitialResourceLoadStatus(scheduler_->scheduling(),
                                                            services_.waveforms, {}, this);
    connect(&session_.documentStore(), &workspace::WorkspaceDocumentStore::documentChanged, this,
            &WorkspaceCanvasSession::documentChanged);
    // The person's undo, redo or history jump landed while they drag a device: the drag goes on
    // from where that step put the device, and its save is built on it.
    connect(&session_.historyModel(), &workspace::WorkspaceHistoryModel::personsStepLanded, this,
            [this] {
                if (view_ && view_->hasOpenDeviceTransform()) {
                    // The refresh comes before the open drag is told, so that the view has been
                    // asked to take in the document's new state by then.
                    view_->refreshInputs();
                    view_->seeOwnChangeInOpenDeviceTransform();
                }
            });
    // A copy found missing, changed or mended is drawn as the editors show it, at once.
    connect(&session_.mediaCheck(), &workspace::WorkspaceProjectMediaCheck::verdictsChanged, this,
            &WorkspaceCanvasSession::refreshInputs);
}

WorkspaceCanvasSession::~WorkspaceCanvasSession() = default;

// The view borrows this session's scheduler, asset resolver, status objects and input provider, so
// it must not go on working after the session is gone. Where rendering is unavailable the area
// holds just a message and view_ and area_ are left as they were; with no earlier view, later
// refreshes then do nothing.
WorkspaceCanvasArea* WorkspaceCanvasSession::makeCanvasArea() {
    if (!WorkspaceCanvasView::isRenderingAvailable()) {
        auto* message = new QLabel;
        widgets::Localization::shared().track(message, [message] {
            message->setText(widgets::localized("workspace.canvas.renderingUnavailable"));
        });
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        message->setMargin(24);
        message->setStyleSheet(QStringLiteral("background: %1; color: %2;")
                                   .arg(widgets::Palette::panel().name(),
                                        widgets::Palette::timelineTextSecondary().name()));
        return new WorkspaceCanvasArea(message);
    }
    WorkspaceDeviceSceneServices services;
    services.scheduler = &scheduler_->scheduling();
    services.assetLoader = assetResolver_.get();
    // The asset resolver reads the model resolver: a running load keeps both.
    services.assetLoaderLifetime =
        std::make_shared<std::pair<std::shared_ptr<catalog::BundledDeviceModelResolver>,
                                   std::shared_ptr<WorkspaceDeviceRenderAssetResolver>>>(
            modelResolver_, assetResolver_);
    // A plain pointer kept aside, since the controller itself is moved into the coordinator
    // together with the services before the notice is connected to it. It stays null without
    // presets, and then no notice is made either.
    WorkspaceSceneEnvironmentController* environment = nullptr;
    if (presets_) {
        services.environment = std::make_unique<WorkspaceSceneEnvironmentController>(
            presets_, scheduler_->scheduling());
        environment = services.environment.get();
    }
    services.background =
        std::make_unique<WorkspaceSceneBackgroundController>(scheduler_->scheduling(), skyFactory_);
    // The factory captures the scheduler's pointer rather than the session, so making a screen
    // state reads nothing else from here.
    WorkspaceSceneWorkScheduling* scheduler = &scheduler_->scheduling();
    services.makeScreenState = [scheduler](DeviceScreenInstallation& installation,
                                           std::function<void()> renderStateDidChange) {
        return std::make_unique<WorkspaceDeviceScreenState>(installation, *scheduler,
                                                            std::move(renderStateDidChange));
    };
    auto coordinator = std::make_unique<WorkspaceDeviceSceneCoordinator>(std::move(services));
    coordinator->setStatusObjects(renderStatus_, initialStatus_);
    auto* view = new WorkspaceCanvasView(std::move(coordinator));
    view_ = view;
    // The editor and the camera may have been set before there was a view to receive them; they
    // are handed over now.
    view->setDeviceEditing(editing_);
    view->setCameraInteracting(camera_);
    auto* area = new WorkspaceCanvasArea(view);
    if (environment != nullptr) {
        // The controller lives with the view inside the area, and the notice is the area's too.
        QPointer<CanvasLightingNotice> notice = new CanvasLightingNotice(area);
        // The callback is stored in the controller it reads, so that pointer is good whenever it
        // runs. The notice is a child of the area and may be destroyed before the controller,
        // which is why it is held through a QPointer that turns null.
        environment->unreadableLightingFileChanged = [notice, environment] {
            if (notice) {
                notice->showFile(environment->unreadableLightingFile());
            }
        };
    }
    const auto& canvas = session_.documentStore().document().canvas;
    area->setCanvasSize(canvas.width, canvas.height);
    view->setInputsProvider([this] { return inputs(); });
    area_ = area;
    // Covers a camera that was set before the area existed; setCameraInteracting covers the
    // opposite order, so the camera hears of the area either way.
    if (camera_ != nullptr) {
        camera_->canvasAreaDidAppear(*area);
    }
    // No background audio until told otherwise: whoever composes the workspace prepares its
    // waveform right after, which supersedes this.
    initialStatus_->prepareInitialAudioWaveform(std::nullopt);
    return area;
}

WorkspaceCanvasView* WorkspaceCanvasSession::view() const {
    return view_;
}

WorkspaceCanvasArea* WorkspaceCanvasSession::area() const {
    return area_;
}

void WorkspaceCanvasSession::presentInitialResourceLoading(workspace::WorkspaceEditorStage& stage) {
    canvas::presentInitialResourceLoading(*initialStatus_, stage);
}

// The sink is the coordinator inside the current view: null without a view, and not to be kept
// beyond that view's life.
WorkspaceScenePlaybackFrameSink* WorkspaceCanvasSession::playbackFrameSink() const {
    return view_ ? &view_->coordinator() : nullptr;
}

// Both values are stored before the refresh, so inputs() does not pair a new time with an old
// playing state. They are kept without a view too, and a view made later starts from them.
void WorkspaceCanvasSession::setTimelinePresentation(double timeSeconds, bool isPlaying) {
    timelineTime_ = timeSeconds;
    isPlaying_ = isPlaying;
    if (view_) {
        view_->refreshInputs();
    }
}

void WorkspaceCanvasSession::setCameraInteracting(WorkspaceCanvasCameraInteracting* camera) {
    camera_ = camera;
    if (view_) {
        view_->setCameraInteracting(camera);
    }
    if (camera != nullptr && area_) {
        camera->canvasAreaDidAppear(*area_);
    }
}

// Hiding the gizmo leaves the selected device out of the inputs but does not clear the selection,
// so showing it again brings the same device back.
void WorkspaceCanvasSession::setShowsEditingGizmo(bool shows) {
    if (showsEditingGizmo_ == shows) {
        return;
    }
    showsEditingGizmo_ = shows;
    refreshInputs();
}

// The preview is borrowed and read anew on each call to inputs(). Whoever owns it has to pass
// nullptr here before destroying it.
void WorkspaceCanvasSession::setLivePreview(WorkspaceCanvasLivePreviewing* preview) {
    livePreview_ = preview;
    refreshInputs();
}

void WorkspaceCanvasSession::refreshInputs() {
    if (view_) {
        view_->refreshInputs();
    }
}

void WorkspaceCanvasSession::setDeviceEditing(WorkspaceCanvasDeviceEditing* editing) {
    // Null brings back the session's own implementation, so inputs() can use editing_ without
    // testing it.
    editing_ = editing != nullptr ? editing : this;
    if (view_) {
        view_->setDeviceEditing(editing_);
        view_->refreshInputs();
    }
}

void WorkspaceCanvasSession::setScreenMediaImport(
    std::function<bool(const std::filesystem::path&, const std::string&)> import) {
    screenMediaImport_ = std::move(import);
}

void WorkspaceCanvasSession::documentChanged() {
    if (!view_) {
        return;
    }
    // The view's parent is looked up at the time of the change; if the view sits in something
    // other than a canvas area, the size step is skipped and the refresh still happens.
    if (auto* area = qobject_cast<WorkspaceCanvasArea*>(view_->parentWidget())) {
        const auto& canvas = session_.documentStore().document().canvas;
        area->setCanvasSize(canvas.width, canvas.height);
    }
    view_->refreshInputs();
}

std::optional<WorkspaceSceneProjectFile> WorkspaceCanvasSession::shownMediaFile(
    const scene::SceneBackgroundMediaSettings& media,
    const std::optional<std::filesystem::path>& previewFile, const scene::SceneDocument& document,
    const std::filesystem::path& projectURL) {
    // A previewed file wins even when the settings' asset record names another one, because the
    // editor is showing a choice not yet saved.
    return previewFile ? previewMediaFile(*previewFile, projectURL)
                       : projectMediaFile(media, document, projectURL);
}

// The order of steps matters. Previews overwrite saved settings, media files are looked up from
// the result, and the filter for unusable copies needs both the files and the screen records in
// place. Everything is read afresh, so no state is carried from one call to the next.
WorkspaceDeviceSceneInputs WorkspaceCanvasSession::inputs() const {
    const scene::SceneDocument& document = session_.documentStore().document();
    const std::filesystem::path projectURL = projectPackagePath(session_.projectURL());
    WorkspaceDeviceSceneInputs inputs;
    inputs.devices = editing_->devices();
    // Without the gizmo no device is reported as selected, whatever the editor holds.
    if (showsEditingGizmo_) {
        inputs.selectedDeviceInstanceID = editing_->selectedInstanceID();
    }
    readSavedSettings(inputs, document, timelineTime_);
    const PreviewMediaFiles previewFiles = applyLivePreview(inputs, livePreview_, isPlaying_);
    resolveMediaFiles(inputs, previewFiles, document, projectURL);
    evaluateTimelineClips(inputs, document, timelineTime_);
    // The timeline's evaluations stay complete; the devices an editor is previewing are listed
    // beside them instead of being removed.
    inputs.transformTimelinePresentation.locallyPreviewedInstanceIDs =
        editing_->locallyPreviewedTransformInstanceIDs();
    inputs.articulationTimelinePresentation.locallyPreviewedInstanceIDs =
        editing_->locallyPreviewedArticulationInstanceIDs();
    inputs.canvasSize = {static_cast<double>(document.canvas.width),
                         static_cast<double>(document.canvas.height)};
    inputs.timelineTime = timelineTime_;
    inputs.isPlaying = isPlaying_;
    if (!projectURL.empty()) {
        inputs.projectURL = projectURL;
    }
    inputs.screenAssetRecordsByID = editing_->screenAssetRecordsByID();
    // Stays last: the screen records were assigned just above, and filtering any earlier would let
    // the unusable ones through.
    withoutUnusableCopies(inputs, session_.mediaCheck(), projectURL);
    return inputs;
}

std::vector<scene::SceneDeviceInstance> WorkspaceCanvasSession::devices() const {
    return readOr<std::vector<scene::SceneDeviceInstance>>(
        [&] { return scene::SceneDeviceProjection::devices(session_.documentStore().document()); },
        {});
}

// The stored selection is checked against the document on each read and not cleared when its
// device is missing. If the selected device is deleted this gives none, and if an undo brings it
// back under the same id it is selected again. No signal is sent for either change.
std::optional<std::string> WorkspaceCanvasSession::selectedInstanceID() const {
    if (!selectedInstanceID_) {
        return std::nullopt;
    }
    for (const auto& device : devices()) {
        if (device.id == *selectedInstanceID_) {
            return selectedInstanceID_;
        }
    }
    return std::nullopt;
}

std::map<std::string, scene::SceneBackgroundAssetRecord>
WorkspaceCanvasSession::screenAssetRecordsByID() const {
    std::map<std::string, scene::SceneBackgroundAssetRecord> records;
    for (auto& record : readOr<std::vector<scene::SceneBackgroundAssetRecord>>(
             [&] {
                 return scene::SceneBackgroundAssetProjection::validatedRecords(
                     session_.documentStore().document());
             },
             {})) {
        // emplace keeps the first record if an id occurs twice.
        records.emplace(record.id, record);
    }
    return records;
}

void WorkspaceCanvasSession::select(const std::string& instanceID) {
    // Selecting the same device again sends no signal, so a listener that selects in response does
    // not loop. The id is stored before the signal, so listeners read the new selection; whether
    // the device exists is checked on reading.
    if (selectedInstanceID_ == instanceID) {
        return;
    }
    selectedInstanceID_ = instanceID;
    Q_EMIT selectionChanged();
}

void WorkspaceCanvasSession::clearSelectionFromCanvasBackground() {
    if (!selectedInstanceID_) {
        return;
    }
    selectedInstanceID_.reset();
    Q_EMIT selectionChanged();
}

void WorkspaceCanvasSession::commitTransform(const std::string& instanceID,
                                             const scene::SceneDeviceTransform& transform,
                                             const std::optional<scene::SceneDeviceTransform>&,
                                             std::function<void(bool)> completion) {
    // Raised before the editor state is announced, so that whoever reads it then already finds
    // this commit pending.
    ++mutationsInFlight_;
    session_.editorStateDidChange();
    // After the commit (its turn given back): the editor state follows, then the caller hears.
    const auto finished = [this, completion](bool succeeded) {
        // Runs on success and on failure alike, so each commit lowers the count once. The count
        // and the editor state are brought up to date before the caller is told, because the
        // completion may start another commit.
        --mutationsInFlight_;
        session_.editorStateDidChange();
        completion(succeeded);
    };
    workspace::prepareInTurn(
        session_.mutationQueue(), this, {},
        [this, instanceID, transform](std::stop_token) {
            // The request is filled in when its turn comes, not when the drag ends. Of two quick
            // commits at revision 7, the first may bring the document to 8; the second then reads
            // 8, where a request built up front would still expect 7.
            scene::UpdateSceneDeviceTransformRequest request;
            request.projectID = session_.projectID();
            request.expectedRevision = session_.documentStore().revision();
            // Each commit gets an id of its own, so two moves of the same device stay separate
            // requests.
            request.requestID = "device_transform_" + support::makeLowercaseUUIDString();
            request.instanceID = instanceID;
            request.transform = transform;
            repository::WorkspaceMutationCoordinator* transactor = &session_.mutationCoordinator();
            // The returned step holds a copy of the request and the coordinator's pointer, and so
            // reads nothing from the session when it runs.
            return [transactor, request] {
                scene::UpdateSceneDeviceTransformUseCase(*transactor).execute(request, {});
            };
        },
        [finished] { finished(true); }, [finished](std::exception_ptr) { finished(false); });
}

bool WorkspaceCanvasSession::importScreenMedia(const std::filesystem::path& file,
                                               const std::string& instanceID) {
    // Answers false when no import has been set, the same answer a set import can give for a file
    // it does not take.
    return screenMediaImport_ ? screenMediaImport_(file, instanceID) : false;
}

}  // namespace mirel::canvas
