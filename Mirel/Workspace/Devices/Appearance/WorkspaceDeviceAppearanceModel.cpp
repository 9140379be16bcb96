/*
 * Holds the device appearance the editor shows and saves the person's edits to it through a
 * merging save loop. An edit is either an interaction, previewed many times and saved once when
 * committed, or a discrete change that is queued at once. Both end in enqueue with a base and an
 * edited value, from which the loop lands the change on the current appearance; success or failure
 * then updates what is shown. Three optional values carry an open interaction: its base, the
 * appearance to restore, and what the person first saw. They must be cleared together when it
 * ends.
 */
#include "Mirel/Workspace/Devices/Appearance/WorkspaceDeviceAppearanceModel.h"

#include <QPointer>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;
using scene::SceneDeviceAppearanceSettings;

namespace {}  // namespace

// Members initialise in declaration order, so collaborators_ has to come before updateAppearance_
// and saveLoop_, which read the member and not the moved-from parameter. The callbacks capture
// this and may use saveLoop_ because they run later.
WorkspaceDeviceAppearanceModel::WorkspaceDeviceAppearanceModel(
    Collaborators collaborators, SceneDeviceAppearanceSettings initial, QObject* parent)
    : QObject(parent),
      collaborators_(std::move(collaborators)),
      updateAppearance_(collaborators_.transactor),
      settings_(std::move(initial)),
      saveLoop_(
          *this, collaborators_.mutationQueue, work_,
          {.taskChanged = [this] { Q_EMIT changed(); },
           .willRun = [this] { setSaving(true); },
           .willEnd = [this] { setSaving(saveLoop_.hasWaiting()); },
           // The loop was cancelled while a newer edit waited: save what the editor shows.
           .resume =
               [this] {
                   // The oldest waiting base is kept. If A was changed to B and then to C, saving
                   // from A covers both steps, while saving from B would lose the first. It is
                   // read before clearWaiting removes it.
                   const SceneDeviceAppearanceSettings base =
                       saveLoop_.hasWaiting() ? saveLoop_.waiting().front().base : settings_;
                   saveLoop_.clearWaiting();
                   enqueue(base, settings_);
               }},
          {.current = [this] { return std::optional(collaborators_.currentAppearance()); },
           .makeWork = [this](const SectionEdit&,
                              const std::optional<SceneDeviceAppearanceSettings>&,
                              std::stop_token) { return saveWork(); },
           .sectionOf =
               [](const scene::SceneDocument& document) {
                   return std::optional(scene::SceneDeviceAppearanceProjection::settings(document));
               },
           .succeeded =
               [this](const SectionEdit& edit, const SceneDeviceAppearanceSettings& stored,
                      const std::vector<std::string>& conflicts) {
                   saveSucceeded(edit, stored, conflicts);
               },
           .failed = [this](const SectionEdit& edit,
                            std::exception_ptr failure) { failSave(edit.edited, failure); },
           .queueChanged = [this] { Q_EMIT changed(); }}) {
    trackSaveLoop(saveLoop_);
}

// The loop's callbacks point back into this object, so the loop is cancelled before any member
// goes away.
WorkspaceDeviceAppearanceModel::~WorkspaceDeviceAppearanceModel() {
    saveLoop_.cancel();
}

std::string WorkspaceDeviceAppearanceModel::makeRequestID() {
    return "device_appearance_" + support::makeLowercaseUUIDString();
}

bool WorkspaceDeviceAppearanceModel::isValid(const SceneDeviceAppearanceSettings& settings) {
    // The validator reports by throwing; here any exception simply means invalid, and the
    // normalised value it returns is not used.
    try {
        scene::SceneDeviceAppearanceValidator::validated(settings);
        return true;
    } catch (...) {
        return false;
    }
}

void WorkspaceDeviceAppearanceModel::setSettings(const SceneDeviceAppearanceSettings& settings) {
    // Equal settings emit nothing, so callers may set freely without causing needless redraws.
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT changed();
}

void WorkspaceDeviceAppearanceModel::setSaving(bool saving) {
    if (isSaving_ == saving)
        return;
    isSaving_ = saving;
    Q_EMIT savingChanged();
    Q_EMIT changed();
}

void WorkspaceDeviceAppearanceModel::setFailure(std::optional<ProjectOperationFailure> failure) {
    // A repeated identical failure is neither logged nor signalled again.
    if (failure_ == failure)
        return;
    failure_ = std::move(failure);
    // Said in the log too, as the workspace's alerts are: the inspector shows it in a row of its
    // own, which nothing outside the window can read.
    if (failure_)
        support::log(support::LogLevel::warning, "workspace",
                     "showing the device appearance failure (" +
                         std::string(scene::toString(failure_->code)) + "): " + failure_->message);
    Q_EMIT failureChanged();
    Q_EMIT changed();
}

void WorkspaceDeviceAppearanceModel::beginInteraction() {
    // Only the first call sets the base; later previews of the same drag must not move it, or the
    // commit would cover just the last step.
    if (interactionBaseline_)
        return;
    interactionBaseline_ = settings_;
    Q_EMIT changed();
}

void WorkspaceDeviceAppearanceModel::preview(const SceneDeviceAppearanceSettings& settings) {
    // An invalid value is ignored, so the last valid preview stays visible. The interaction is
    // opened before the settings change, since its base is the value shown until now.
    if (settings == settings_ || !isValid(settings))
        return;
    beginInteraction();
    setSettings(settings);
    setFailure(std::nullopt);
}

void WorkspaceDeviceAppearanceModel::commitInteraction() {
    if (!interactionBaseline_)
        return;
    // The three interaction values are taken out before anything is signalled, so a listener that
    // calls back finds the interaction closed.
    SceneDeviceAppearanceSettings baseline = *interactionBaseline_;
    interactionBaseline_.reset();
    if (const std::optional<SceneDeviceAppearanceSettings> seen =
            std::exchange(interactionSeen_, {})) {
        // The fields changed in it save from what the person saw when it began.
        try {
            // Reached only if an outside write was adopted meanwhile. Say a field stood at 0.2,
            // the outside write made it 0.5 and the person chose 0.8: its base goes back to 0.2,
            // so the other writer's change to that field is not hidden. Untouched fields keep the
            // adopted base.
            baseline =
                SceneDeviceAppearanceSettings::fromJSON(WorkspaceSectionMerge::seenWhereChanged(
                    baseline.toJSON(), seen->toJSON(), baseline.toJSON(), settings_.toJSON()));
        } catch (...) {
            // The rebased baseline stands: the commit lands like any waiting edit.
        }
    }
    const std::optional<SceneDeviceAppearanceSettings> restore =
        std::exchange(interactionRestore_, {});
    Q_EMIT changed();
    if (settings_ == baseline) {
        // Taken back to its base: nothing to save, the adopted appearance shows.
        if (restore)
            setSettings(*restore);
        return;
    }
    enqueue(baseline, settings_);
}

void WorkspaceDeviceAppearanceModel::applyDiscreteChange(const Edit& edit) {
    // An open drag is saved as its own edit first. The candidate is copied afterwards, because
    // committing can change settings_.
    commitInteraction();
    SceneDeviceAppearanceSettings candidate = settings_;
    edit(candidate);
    if (candidate == settings_ || !isValid(candidate))
        return;
    // Must be taken before setSettings, or base and edit would be equal.
    const SceneDeviceAppearanceSettings base = settings_;
    setSettings(candidate);
    enqueue(base, candidate);
}

WorkspaceDeviceAppearanceModel::Edit WorkspaceDeviceAppearanceModel::clayEdit(bool enabled) {
    return [enabled](SceneDeviceAppearanceSettings& settings) {
        settings.clayEnabled = enabled;
        // Without a colour override, switching clay on resets its colour; with an override the
        // chosen colour stays. Switching clay off leaves the colour alone.
        if (enabled && !settings.colorOverrideEnabled)
            settings.clayColor = {1, 1, 1, 1};
    };
}

WorkspaceDeviceAppearanceModel::Edit WorkspaceDeviceAppearanceModel::resetCustomColorEdit() {
    return [](SceneDeviceAppearanceSettings& settings) {
        settings.colorOverrideEnabled = false;
        settings.clayColor = {1, 1, 1, 1};
    };
}

void WorkspaceDeviceAppearanceModel::enqueue(const SceneDeviceAppearanceSettings& base,
                                             const SceneDeviceAppearanceSettings& settings) {
    // A new edit dismisses the failure of an earlier one, and saving shows at once although the
    // loop starts later.
    setFailure(std::nullopt);
    setSaving(true);
    // The newest waiting edit takes in this one and keeps its base.
    saveLoop_.enqueue({base, settings}, true);
    // The loop starts at a later turn, so that edits made in this turn join it.
    saveLoop_.startIfNeeded();
}

WorkspaceDeviceAppearanceModel::SaveCommit WorkspaceDeviceAppearanceModel::saveWork() {
    // The revision and request id are taken when the loop makes the work, not when the edit was
    // queued, so a wait behind other commits does not leave it with an old revision.
    scene::UpdateSceneDeviceAppearanceRequest request;
    request.projectID = collaborators_.projectID;
    request.expectedRevision = collaborators_.currentRevision();
    request.requestID = makeRequestID();
    request.author = scene::SceneOperationAuthor::human;
    const scene::UpdateSceneDeviceAppearanceUseCase* useCase = &updateAppearance_;
    return [useCase, request](const SectionEdit& landed,
                              const std::optional<SceneDeviceAppearanceSettings>&) {
        // What the person changed, landed on the appearance as it is now.
        scene::UpdateSceneDeviceAppearanceRequest landedRequest = request;
        landedRequest.settings = landed.edited;
        // The empty stop token means that cancelling the loop does not interrupt a commit already
        // under way.
        return useCase->execute(landedRequest, {}).settings;
    };
}

void WorkspaceDeviceAppearanceModel::saveSucceeded(const SectionEdit& edit,
                                                   const SceneDeviceAppearanceSettings& stored,
                                                   const std::vector<std::string>& conflicts) {
    // If the person has edited further during the save, the newer value stays shown; otherwise the
    // stored form replaces it.
    if (settings_ == edit.edited)
        setSettings(stored);
    // A field the other writer changed too keeps the project's value, and the person is told.
    if (conflicts.empty())
        setFailure(std::nullopt);
    else
        setFailure(changedAlsoByFailure(outsideWriter()));
}

void WorkspaceDeviceAppearanceModel::failSave(const SceneDeviceAppearanceSettings& saved,
                                              std::exception_ptr error) {
    // Restores before the failure is set, so the message appears beside the appearance that is
    // really stored.
    restoreCanonicalSettings(saved);
    setFailure(presentedEditFailure(
        error,
        ProjectOperationFailure(ProjectOperationFailure::Code::internalError,
                                "The device appearance could not be saved.", true, true,
                                std::nullopt, "Reload the workspace and try again."),
        outsideWriter()));
}

void WorkspaceDeviceAppearanceModel::restoreCanonicalSettings(
    const SceneDeviceAppearanceSettings& saved) {
    // The failed value is taken back only while it is still the one shown and nothing newer waits;
    // otherwise a later edit would vanish.
    if (saveLoop_.hasWaiting() || settings_ != saved)
        return;
    try {
        setSettings(collaborators_.currentAppearance());
    } catch (...) {
        // A saved appearance that cannot be read leaves the shown settings; the save failure
        // that follows is what the person is shown.
    }
}

void WorkspaceDeviceAppearanceModel::reloadFromCanonicalDocument(
    const scene::SceneDocument& document, bool afterOutsideWrite) {
    // Waiting edits go first: a loop cancelled with an edit still waiting would resume and save it
    // over the document being loaded.
    saveLoop_.clearWaiting();
    saveLoop_.cancel();
    interactionBaseline_.reset();
    interactionRestore_.reset();
    interactionSeen_.reset();
    Q_EMIT changed();
    setSettings(scene::SceneDeviceAppearanceProjection::settings(document));
    setSaving(false);
    // After a write from outside, a refusal shown stays until it is dismissed or a save succeeds.
    if (!afterOutsideWrite)
        setFailure(std::nullopt);
}

void WorkspaceDeviceAppearanceModel::validateCanonical(const scene::SceneDocument& document) const {
    // Run only for the exception it may throw; the settings are discarded and the model stays as
    // it is.
    scene::SceneDeviceAppearanceProjection::settings(document);
}

void WorkspaceDeviceAppearanceModel::reloadFromCanonical() {
    if (canonicalDocument_)
        reloadFromCanonicalDocument(canonicalDocument_());
}

bool WorkspaceDeviceAppearanceModel::hasUnsavedEdits() const {
    // An open interaction counts even before its first change, because only committing or
    // cancelling closes it.
    return hasQueuedSaves() || interactionBaseline_;
}

bool WorkspaceDeviceAppearanceModel::hasQueuedSaves() const {
    return saveLoop_.isRunning() || saveLoop_.hasWaiting();
}

void WorkspaceDeviceAppearanceModel::adoptOutsideWrite() {
    if (!canonicalDocument_)
        return;
    // With no interaction open this is a full reload, which drops waiting edits; a caller that
    // wants them saved runs flushQueuedSaves first.
    if (!interactionBaseline_) {
        reloadFromCanonicalDocument(canonicalDocument_(), true);
        return;
    }
    // A live interaction stays open: it shows the adopted appearance with its change on it and
    // saves once, from its base, when the person lets go.
    const SceneDeviceAppearanceSettings adopted =
        scene::SceneDeviceAppearanceProjection::settings(canonicalDocument_());
    // Set before the validity check, so that cancelling returns to the adopted appearance even
    // when the combined one cannot be shown.
    interactionRestore_ = adopted;
    const auto across = interactionAcrossAdoption(*interactionBaseline_, settings_, adopted);
    if (!isValid(across.shown))
        return;
    // Only the first adoption records this. After a second outside write the base has already
    // moved, and it is no longer what the person saw at the start.
    if (!interactionSeen_)
        interactionSeen_ = interactionBaseline_;
    interactionBaseline_ = across.base;
    setSettings(across.shown);
    Q_EMIT changed();
}

void WorkspaceDeviceAppearanceModel::flushQueuedSaves(std::function<void()> done) {
    // Leaves an open interaction alone, unlike flushPendingChanges, which commits it first so that
    // its save is waited for too.
    saveLoop_.whenIdle([done = std::move(done)] {
        if (done)
            done();
    });
}

void WorkspaceDeviceAppearanceModel::flushPendingChanges(std::function<void()> done) {
    commitInteraction();
    saveLoop_.whenIdle([done = std::move(done)] {
        if (done)
            done();
    });
}

void WorkspaceDeviceAppearanceModel::cancelLiveInteraction() {
    if (!interactionBaseline_)
        return;
    // After an outside write the adopted appearance is the one to return to: begun at A with B
    // adopted since, cancelling shows B. Without one it shows A. Nothing is queued either way.
    const SceneDeviceAppearanceSettings baseline =
        std::exchange(interactionRestore_, {}).value_or(*interactionBaseline_);
    interactionBaseline_.reset();
    interactionSeen_.reset();
    setSettings(baseline);
    Q_EMIT changed();
}

}  // namespace mirel::workspace
