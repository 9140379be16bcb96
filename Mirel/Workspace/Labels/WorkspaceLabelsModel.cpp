#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"

#include <QTimer>
#include <utility>

#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelValidator.h"
#include "Mirel/Scene/Labels/UseCases/SceneDirectionalLabelFontValidating.h"
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelsUseCase.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelAttributedText.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;
using scene::SceneDirectionalLabelMutation;
using scene::SceneDirectionalLabelSettings;
using scene::SceneDirectionalLabelSlot;

namespace {}  // namespace

WorkspaceLabelsModel::WorkspaceLabelsModel(Collaborators collaborators,
                                           const scene::SceneDocument& document, QObject* parent)
    : QObject(parent),
      collaborators_(std::move(collaborators)),
      settings_(scene::SceneDirectionalLabelProjection::settings(document)),
      saveLoop_(
          *this, collaborators_.mutationQueue, work_,
          {.taskChanged = [this] { Q_EMIT changed(); },
           .willRun = [this] { assign(isSaving_, true); },
           .willEnd = [this] { assign(isSaving_, saveLoop_.hasWaiting()); },
           .resume = [this] { startSaveLoopIfNeeded(); }},
          {.current = [this] { return std::optional(collaborators_.currentSettings()); },
           .makeWork = [this](const PendingMutation&,
                              const std::optional<SceneDirectionalLabelSettings>&,
                              std::stop_token stop) { return saveWork(stop); },
           .sectionOf =
               [](const scene::SceneDocument& document) {
                   return std::optional(scene::SceneDirectionalLabelProjection::settings(document));
               },
           .succeeded =
               [this](const PendingMutation& pending, const SceneDirectionalLabelSettings& stored,
                      const std::vector<std::string>& conflicts) {
                   saveSucceeded(pending, stored, conflicts);
               },
           .failed = [this](const PendingMutation& pending,
                            std::exception_ptr failure) { saveFailed(pending, failure); },
           .queueChanged = [this] { Q_EMIT changed(); }}) {
    trackSaveLoop(saveLoop_);
    // Whether undo is offered for kept text follows every change of what the editor shows.
    connect(this, &WorkspaceLabelsModel::changed, this, [this] { noteKeptChangeMayHaveChanged(); });
}

WorkspaceLabelsModel::~WorkspaceLabelsModel() {
    *alive_ = false;
    saveLoop_.cancel();
    if (fontCheckTask_)
        fontCheckTask_->cancel();
}

void WorkspaceLabelsModel::setSettings(const SceneDirectionalLabelSettings& settings) {
    assign(settings_, settings);
}

void WorkspaceLabelsModel::setFailure(std::optional<ProjectOperationFailure> failure) {
    if (failure_ == failure)
        return;
    failure_ = std::move(failure);
    Q_EMIT changed();
    Q_EMIT failureChanged();
}

ProjectOperationFailure WorkspaceLabelsModel::saveFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::internalError,
        widgets::localized("workspace.labels.error.save").toStdString(), true, true, std::nullopt,
        widgets::localized("workspace.labels.error.saveRecovery").toStdString());
}

ProjectOperationFailure WorkspaceLabelsModel::fontNotInstalledFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::invalidDirectionalLabels,
        widgets::localized("workspace.labels.error.fontNotInstalled").toStdString(), true, true,
        std::nullopt,
        widgets::localized("workspace.labels.error.fontNotInstalledRecovery").toStdString());
}

std::string WorkspaceLabelsModel::makeRequestID() {
    return "directional_labels_" + support::makeLowercaseUUIDString();
}

// MARK: - Derived state

bool WorkspaceLabelsModel::hasVisibleText() const {
    for (const auto& entry : settings_.slots)
        if (!entry.text.empty())
            return true;
    return false;
}

bool WorkspaceLabelsModel::canClearAll() const {
    if (hasVisibleText())
        return true;
    const auto& defaultColor = SceneDirectionalLabelSettings::workspaceDefault().color;
    for (const auto& entry : settings_.slots)
        if (!(settings_.style(entry.slot).color == defaultColor))
            return true;
    return false;
}

bool WorkspaceLabelsModel::hasDefaultPlacement() const {
    return settings_.anchorMode == scene::SceneDirectionalLabelAnchorMode::follow &&
           settings_.levitation == SceneDirectionalLabelSettings::workspaceDefault().levitation;
}

// MARK: - Live interaction

std::optional<SceneDirectionalLabelSettings> WorkspaceLabelsModel::derived(
    const std::function<void(SceneDirectionalLabelSettings&)>& change) const {
    SceneDirectionalLabelSettings copy = settings_;
    change(copy);
    if (copy == settings_)
        return std::nullopt;
    try {
        return scene::SceneDirectionalLabelValidator::validated(copy);
    } catch (...) {
        return std::nullopt;
    }
}

void WorkspaceLabelsModel::beginInteraction() {
    if (!interactionBaseline_)
        assign(interactionBaseline_, std::optional<SceneDirectionalLabelSettings>(settings_));
}

void WorkspaceLabelsModel::preview(
    const std::function<void(SceneDirectionalLabelSettings&)>& change) {
    auto validated = derived(change);
    if (!validated)
        return;
    beginInteraction();
    assign(settings_, *validated);
    setFailure(std::nullopt);
}

void WorkspaceLabelsModel::previewText(const std::string& text, SceneDirectionalLabelSlot slot) {
    preview([&](SceneDirectionalLabelSettings& copy) {
        WorkspaceLabelAttributedText::setText(copy, text, slot);
    });
}

void WorkspaceLabelsModel::previewStyle(const scene::SceneDirectionalLabelStyle& style,
                                        SceneDirectionalLabelSlot slot) {
    preview([&](SceneDirectionalLabelSettings& copy) { copy.setStyle(style, slot); });
}

void WorkspaceLabelsModel::previewSettings(
    const std::function<void(SceneDirectionalLabelSettings&)>& change) {
    preview(change);
}

void WorkspaceLabelsModel::commitInteraction() {
    if (!interactionBaseline_)
        return;
    const SceneDirectionalLabelSettings baseline = *interactionBaseline_;
    assign(interactionBaseline_, std::optional<SceneDirectionalLabelSettings>());
    const std::optional<SceneDirectionalLabelSettings> restore =
        std::exchange(interactionRestore_, {});
    if (!(settings_ == baseline))
        enqueueReplace(baseline, settings_);
    else if (restore)
        // Taken back to its base: nothing to save, the adopted labels show.
        assign(settings_, *restore);
}

void WorkspaceLabelsModel::cancelLiveInteraction() {
    // Before the project is removed a live edit is dropped, not saved.
    if (!interactionBaseline_)
        return;
    const SceneDirectionalLabelSettings baseline =
        std::exchange(interactionRestore_, {}).value_or(*interactionBaseline_);
    assign(interactionBaseline_, std::optional<SceneDirectionalLabelSettings>());
    assign(settings_, baseline);
}

// MARK: - Discrete edits

void WorkspaceLabelsModel::applyEdit(
    const std::function<void(SceneDirectionalLabelSettings&)>& change) {
    commitInteraction();
    auto validated = derived(change);
    if (!validated)
        return;
    const SceneDirectionalLabelSettings base = settings_;
    assign(settings_, *validated);
    enqueueReplace(base, settings_);
}

void WorkspaceLabelsModel::clearAll() {
    commitInteraction();
    if (!canClearAll())
        return;
    SceneDirectionalLabelSettings cleared = settings_;
    cleared.clearTexts();
    cleared.resetColors();
    // Emptied texts carry no styled runs.
    for (auto& entry : cleared.slots)
        WorkspaceLabelAttributedText::setText(cleared, entry.text, entry.slot);
    assign(settings_, cleared);
    enqueue({SceneDirectionalLabelMutation::ClearAll{settings_.id}}, settings_);
}

void WorkspaceLabelsModel::resetPlacement() {
    commitInteraction();
    if (hasDefaultPlacement())
        return;
    SceneDirectionalLabelSettings reset = settings_;
    reset.anchorMode = scene::SceneDirectionalLabelAnchorMode::follow;
    reset.levitation = SceneDirectionalLabelSettings::workspaceDefault().levitation;
    assign(settings_, reset);
    enqueue({SceneDirectionalLabelMutation::ResetPlacement{settings_.id}}, settings_);
}

// MARK: - Queue and save loop

void WorkspaceLabelsModel::enqueueReplace(const SceneDirectionalLabelSettings& base,
                                          const SceneDirectionalLabelSettings& settings) {
    setFailure(std::nullopt);
    const auto& waiting = saveLoop_.waiting();
    // Consecutive replacements still waiting are merged into the newest, which keeps the oldest
    // base.
    const bool replacesNewest =
        !waiting.empty() && std::holds_alternative<SceneDirectionalLabelMutation::Replace>(
                                waiting.back().mutation.value);
    saveLoop_.enqueue(
        {{SceneDirectionalLabelMutation::Replace{settings}}, settings, keptBase_.value_or(base)},
        replacesNewest);
    keptBase_.reset();
    startSaveLoopIfNeeded();
}

void WorkspaceLabelsModel::enqueue(SceneDirectionalLabelMutation mutation,
                                   const SceneDirectionalLabelSettings& presentedSettings) {
    setFailure(std::nullopt);
    saveLoop_.enqueue({std::move(mutation), presentedSettings, presentedSettings}, false);
    startSaveLoopIfNeeded();
}

void WorkspaceLabelsModel::startSaveLoopIfNeeded() {
    assign(isSaving_, true);
    saveLoop_.startIfNeeded();
}

WorkspaceLandedEdit<WorkspaceLabelsModel::PendingMutation>
WorkspaceLabelsModel::PendingMutation::landedOn(
    const SceneDirectionalLabelSettings& current) const {
    const auto* replace = std::get_if<SceneDirectionalLabelMutation::Replace>(&mutation.value);
    if (!replace)
        return {*this, {}};
    auto landed = landedEdit(base, replace->settings, current);
    return {{{SceneDirectionalLabelMutation::Replace{std::move(landed.section)}},
             presentedSettings,
             base},
            std::move(landed.conflicts)};
}

WorkspaceLabelsModel::SaveCommit WorkspaceLabelsModel::saveWork(std::stop_token stop) {
    scene::UpdateSceneDirectionalLabelsRequest request;
    request.projectID = collaborators_.projectID;
    // Read once the turn is granted, so every earlier commit of any editor counts.
    request.expectedRevision = collaborators_.currentRevision();
    request.requestID = makeRequestID();
    request.author = scene::SceneOperationAuthor::human;
    const scene::UpdateSceneDirectionalLabelsUseCase& update = collaborators_.updateLabels;
    return [&update, request, stop](const PendingMutation& landed,
                                    const std::optional<SceneDirectionalLabelSettings>& stored) {
        scene::UpdateSceneDirectionalLabelsRequest landedRequest = request;
        landedRequest.mutation = landed.mutation;
        // A font the stored labels already use stays theirs even when it has been removed since:
        // the text typed in it is saved, drawn with a fallback face. Stored labels that cannot be
        // read keep no font: every font is checked, and the replacement repairs the record.
        if (stored)
            for (const auto& entry : stored->slots)
                landedRequest.fontsAlreadyInUse.insert(
                    stored->style(entry.slot).fontPostScriptName);
        return update.execute(landedRequest, stop).settings;
    };
}

void WorkspaceLabelsModel::saveSucceeded(const PendingMutation& pending,
                                         const SceneDirectionalLabelSettings& stored,
                                         const std::vector<std::string>& conflicts) {
    if (settings_ == pending.presentedSettings)
        assign(settings_, stored);
    // A field the other writer changed too keeps the project's value, and the person is told.
    if (conflicts.empty())
        setFailure(std::nullopt);
    else
        setFailure(changedAlsoByFailure(outsideWriter()));
    // A font removed while the labels are edited is said once, so that another can be chosen.
    if (fontValidator_ && !saveLoop_.hasWaiting() && fontNamesInUse() != reportedMissingFonts_)
        validateStoredFontOnOpen(*fontValidator_);
}

void WorkspaceLabelsModel::saveFailed(const PendingMutation& pending, std::exception_ptr failure) {
    // On a full disk the typed text stays in the editor: once space is freed, the next edit
    // saves it.
    const std::optional<scene::ProjectOperationFailure> own =
        support::failureOfKind<scene::ProjectOperationFailure>(failure);
    const bool keepsShownText = own && repository::RepositoryFailures::isNoSpaceLeft(*own);
    if (keepsShownText && !saveLoop_.hasWaiting())
        keptBase_ = pending.base;
    if (!keepsShownText && !saveLoop_.hasWaiting() && settings_ == pending.presentedSettings) {
        try {
            assign(settings_, collaborators_.currentSettings());
        } catch (...) {
            // The stored record cannot be read: the shown settings stay.
        }
    }
    setFailure(presentedEditFailure(failure, saveFailure(), outsideWriter()));
}

// MARK: - Reload and flush

void WorkspaceLabelsModel::reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                                       bool afterOutsideWrite) {
    saveLoop_.clearWaiting();
    saveLoop_.cancel();
    keptBase_.reset();
    assign(interactionBaseline_, std::optional<SceneDirectionalLabelSettings>());
    interactionRestore_.reset();
    const SceneDirectionalLabelSettings stored =
        scene::SceneDirectionalLabelProjection::settings(document);
    assign(settings_, stored);
    assign(isSaving_, false);
    // After a write from outside, a refusal shown stays until it is dismissed or a save succeeds.
    if (!afterOutsideWrite)
        setFailure(std::nullopt);
}

void WorkspaceLabelsModel::validateCanonical(const scene::SceneDocument& document) const {
    (void)scene::SceneDirectionalLabelProjection::settings(document);
}

void WorkspaceLabelsModel::reloadFromCanonical() {
    reloadFromCanonicalDocument(collaborators_.currentDocument());
}

bool WorkspaceLabelsModel::hasUnsavedEdits() const {
    return hasQueuedSaves() || interactionBaseline_.has_value();
}

bool WorkspaceLabelsModel::hasQueuedSaves() const {
    return saveLoop_.isRunning() || saveLoop_.hasWaiting();
}

void WorkspaceLabelsModel::adoptOutsideWrite() {
    const scene::SceneDocument& document = collaborators_.currentDocument();
    if (!interactionBaseline_ && keptBase_) {
        // Text a full disk refused stays the person's: it shows on the adopted labels and is
        // saved from where they typed it, once there is room.
        const auto across = interactionAcrossAdoption(
            *keptBase_, settings_, scene::SceneDirectionalLabelProjection::settings(document));
        const SceneDirectionalLabelSettings shown = settings_;
        const SceneDirectionalLabelSettings kept = *keptBase_;
        reloadFromCanonicalDocument(document, true);
        try {
            assign(settings_, scene::SceneDirectionalLabelValidator::validated(across.shown));
            keptBase_ = across.base;
        } catch (...) {
            // The landing cannot be shown: the kept text stays as it was.
            keptBase_ = kept;
            assign(settings_, shown);
        }
        return;
    }
    if (!interactionBaseline_) {
        reloadFromCanonicalDocument(document, true);
        return;
    }
    // A live interaction (a typing burst, a slider drag) stays open: it shows the adopted labels
    // with its change on it and saves once, from its base, when the person lets go. Text a full
    // disk refused is part of its change.
    const auto across =
        interactionAcrossAdoption(keptBase_.value_or(*interactionBaseline_), settings_,
                                  scene::SceneDirectionalLabelProjection::settings(document));
    const SceneDirectionalLabelSettings shown = settings_;
    const std::optional<SceneDirectionalLabelSettings> base = interactionBaseline_;
    const std::optional<SceneDirectionalLabelSettings> kept = keptBase_;
    reloadFromCanonicalDocument(document, true);
    try {
        const SceneDirectionalLabelSettings landed =
            scene::SceneDirectionalLabelValidator::validated(across.shown);
        assign(interactionBaseline_, std::optional<SceneDirectionalLabelSettings>(across.base));
        assign(settings_, landed);
        interactionRestore_ = scene::SceneDirectionalLabelProjection::settings(document);
    } catch (...) {
        // The landing cannot be shown: the interaction goes on as it was.
        keptBase_ = kept;
        assign(interactionBaseline_, base);
        assign(settings_, shown);
        interactionRestore_ = scene::SceneDirectionalLabelProjection::settings(document);
    }
}

void WorkspaceLabelsModel::flushPendingChanges(std::function<void()> done) {
    commitInteraction();
    // Text a full disk refused and the editor kept is saved again, once per flush: closing the
    // window saves it when space was freed meanwhile, and tells the failure again otherwise.
    if (keptBase_ && !saveLoop_.hasWaiting() && !saveLoop_.isRunning())
        enqueueReplace(*keptBase_, settings_);
    saveLoop_.whenIdle(std::move(done));
}

bool WorkspaceLabelsModel::takeBackKeptChange() {
    // A text still being typed or saved is not kept yet: the undo steps as usual.
    if (!keptBase_ || interactionBaseline_ || saveLoop_.hasWaiting() || saveLoop_.isRunning())
        return false;
    keptBase_.reset();
    const SceneDirectionalLabelSettings shown = settings_;
    try {
        assign(settings_, collaborators_.currentSettings());
    } catch (...) {
        // The stored record cannot be read: the undo's reload tells it.
        return false;
    }
    if (failure_ && repository::RepositoryFailures::isNoSpaceLeft(*failure_))
        setFailure(std::nullopt);
    return shown != settings_;
}

void WorkspaceLabelsModel::flushQueuedSaves(std::function<void()> done) {
    saveLoop_.whenIdle(std::move(done));
}

// MARK: - Font check on open

std::set<std::string> WorkspaceLabelsModel::fontNamesInUse() const {
    std::set<std::string> names;
    for (const auto& entry : settings_.slots)
        names.insert(settings_.style(entry.slot).fontPostScriptName);
    return names;
}

void WorkspaceLabelsModel::validateStoredFontOnOpen(
    const scene::SceneDirectionalLabelFontValidating& validator) {
    fontValidator_ = &validator;
    if (fontCheckTask_)
        fontCheckTask_->cancel();
    auto task = WorkspaceEditorTask::make();
    fontCheckTask_ = task;
    std::set<std::string> names = fontNamesInUse();
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive, task, names = std::move(names), &validator] {
        if (alive.expired())
            return;
        checkFont(validator, task, names, 0);
    });
}

// One name at a time, in ascending order, each on a worker; back on the main thread between.
void WorkspaceLabelsModel::checkFont(const scene::SceneDirectionalLabelFontValidating& validator,
                                     std::shared_ptr<WorkspaceEditorTask> task,
                                     std::set<std::string> names, std::size_t index) {
    if (task->isCancelled() || index >= names.size()) {
        task->finish();
        return;
    }
    const std::string name = *std::next(names.begin(), static_cast<std::ptrdiff_t>(index));
    support::runInBackground(
        this, work_.wrap([&validator, name] { return validator.isInstalledFont(name); }),
        [this, &validator, task, names, index](support::Outcome<bool> outcome) mutable {
            if (task->isCancelled() || !outcome.succeeded()) {
                task->finish();
                return;
            }
            if (!outcome.get()) {
                // Shown only while the labels still use the fonts that were checked.
                if (fontNamesInUse() == names) {
                    reportedMissingFonts_ = names;
                    setFailure(fontNotInstalledFailure());
                }
                task->finish();
                return;
            }
            checkFont(validator, task, std::move(names), index + 1);
        });
}

}  // namespace mirel::workspace
