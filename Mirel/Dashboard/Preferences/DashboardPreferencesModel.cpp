/*
 * Keeps the stored installation preferences, an editable draft and the interface language in step
 * while loads and writes run in the background. Each write sends the revision it started from, and
 * the snapshot that comes back passes through apply(), the one place where the committed
 * preferences and their revision change. When a write meets a revision conflict or an unknown
 * outcome, the store is read again before the failure is reported. canEdit() keeps settings saves
 * and shortcut replacements from overlapping, so it stays false until the running one, including
 * its reread, has ended.
 */
#include "Mirel/Dashboard/Preferences/DashboardPreferencesModel.h"

#include "Mirel/Dashboard/Preferences/MirelCommandCatalog.h"
#include "Mirel/Dashboard/Preferences/MirelInterfaceLocalization.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"

namespace mirel::dashboard {

namespace {

using PreferencesFailureCode = InstallationPreferencesFailure::Code;

InstallationPreferencesFailure cancelledFailure() {
    return {PreferencesFailureCode::cancelled,
            "设置操作已取消。",
            true,
            true,
            std::nullopt,
            "需要时重新操作。"};
}

// What a failed preferences call shows, none for a cancellation: a preferences failure as it
// is, anything else as the settings being out of reach.
std::optional<InstallationPreferencesFailure> shownFailure(const std::exception_ptr& failure) {
    // Built once and reused as the stand-by for failures of other types, such as an exception from
    // the store that is no preferences failure.
    static const InstallationPreferencesFailure unreachable{
        PreferencesFailureCode::storeUnavailable, "Mirel 无法访问本机设置。", true, true};
    return support::presentedFailure(failure, unreachable);
}

// The failure a call reports to its completion: a cancellation as the cancelled failure (a
// cancelled failure of the use cases as it is), else what it shows.
InstallationPreferencesFailure failureOf(const std::exception_ptr& failure) {
    if (std::optional<InstallationPreferencesFailure> shown = shownFailure(failure)) {
        return *shown;
    }
    return support::failureOfKind<InstallationPreferencesFailure>(failure).value_or(
        cancelledFailure());
}

// An outcome has one of its two members set. A write that changed nothing is still a success:
// success(false) holds the value false, and succeeded() asks only whether a value is present.
DashboardPreferencesOutcome success(bool changed) {
    return {changed, std::nullopt};
}

DashboardPreferencesOutcome failed(InstallationPreferencesFailure failure) {
    return {std::nullopt, std::move(failure)};
}

// Completions default to null, and invoking an empty std::function throws, so each report to a
// caller goes through this check.
void call(const DashboardPreferencesModel::Completion& completion,
          const DashboardPreferencesOutcome& outcome) {
    if (completion) {
        completion(outcome);
    }
}

}  // namespace

DashboardPreferencesModel::DashboardPreferencesModel(
    LoadInstallationPreferencesUseCase load, UpdateInstallationPreferencesUseCase update,
    ReplaceInstallationKeyboardShortcutsUseCase replaceShortcuts, std::shared_ptr<void> keepAlive,
    QObject* parent)
    : QObject(parent),
      load_(load),
      update_(update),
      replaceShortcuts_(replaceShortcuts),
      keepAlive_(std::move(keepAlive)) {}

// Stopping is only a request: a worker may run on after the model is gone. That is why the worker
// lambdas hold their own copies of the use case and of keepAlive_ and never touch the model.
DashboardPreferencesModel::~DashboardPreferencesModel() {
    loadStop_.request_stop();
    saveStop_.request_stop();
    shortcutStop_.request_stop();
}

// A failed phase still allows editing, so a save can be repeated after an error. Before the first
// successful load nothing can be edited, since revision_ would not yet be that of the store.
bool DashboardPreferencesModel::canEdit() const {
    return hasLoaded_ && phase_.kind != Phase::Kind::loading &&
           phase_.kind != Phase::Kind::saving && !isReplacingKeyboardShortcuts_;
}

// Starts from committed_, so that a save carries the keyboard shortcuts and any other committed
// value along unchanged. Only appearance and language come from the draft, and an appearance other
// than system is written as light.
InstallationPreferences DashboardPreferencesModel::draft() const {
    InstallationPreferences preferences = committed_;
    preferences.appearance = appearance_ == DashboardSettingsAppearance::system
                                 ? InstallationAppearance::system
                                 : InstallationAppearance::light;
    preferences.language = language_ == DashboardSettingsLanguage::simplifiedChinese
                               ? InstallationLanguage::simplifiedChinese
                               : InstallationLanguage::english;
    return preferences;
}

void DashboardPreferencesModel::notify() {
    Q_EMIT changed();
}

// The comparison covers the message too: a second failure with another text notifies, the same
// failure again does not.
void DashboardPreferencesModel::setPhase(Phase phase) {
    if (phase_ != phase) {
        phase_ = std::move(phase);
        notify();
    }
}

// Sets both values before the single notification, so a listener does not see a new appearance
// beside the old language.
void DashboardPreferencesModel::applyDraft(const InstallationPreferences& preferences) {
    const auto appearance = preferences.appearance == InstallationAppearance::system
                                ? DashboardSettingsAppearance::system
                                : DashboardSettingsAppearance::light;
    const auto language = preferences.language == InstallationLanguage::simplifiedChinese
                              ? DashboardSettingsLanguage::simplifiedChinese
                              : DashboardSettingsLanguage::english;
    if (appearance != appearance_ || language != language_) {
        appearance_ = appearance;
        language_ = language;
        notify();
    }
}

// Lays the unstored language over the given preferences without marking it as stored. For example,
// with default English and a Chinese desktop the result is Chinese while committed_ stays English.
InstallationPreferences DashboardPreferencesModel::inForce(
    const InstallationPreferences& preferences) const {
    InstallationPreferences effective = preferences;
    if (unstoredLanguage_) {
        effective.language = *unstoredLanguage_;
    }
    return effective;
}

// True only when the language shown for want of a stored one differs from the committed one.
// save() needs this to tell a choice still to be written from a draft that merely equals the
// defaults.
bool DashboardPreferencesModel::unstoredLanguageInForce() const {
    return unstoredLanguage_ && *unstoredLanguage_ != committed_.language;
}

// After the first successful write the stored record is what counts. When the language shown
// then still differs from the stored one (a shortcut write took the stored default along), the
// shown language is saved too, so the next run shows the same.
void DashboardPreferencesModel::endUnstoredLanguage() {
    if (!unstoredLanguage_) {
        return;
    }
    // Cleared before save(), so that from here on the stored record decides and a later call
    // returns at the top.
    unstoredLanguage_.reset();
    if (draft().language != committed_.language) {
        save();
    }
}

void DashboardPreferencesModel::setUnstoredLanguage(std::optional<InstallationLanguage> language) {
    unstoredLanguage_ = language;
    // During a save the draft is left alone, because the save compares it with what it sent to
    // find edits made meanwhile. A changed language would look like such an edit.
    if (phase_.kind != Phase::Kind::saving) {
        applyDraft(inForce(committed_));
    }
}

// With replacingDraft false the user's unsaved choices survive the new snapshot. Revision 0 stands
// for preferences that were never stored, so it leaves the unstored language in force.
// keepingUnstoredLanguage is for the model's own shortcut write, which raises the revision without
// the user having chosen a language.
void DashboardPreferencesModel::apply(const InstallationPreferencesSnapshot& snapshot,
                                      bool replacingDraft, bool keepingUnstoredLanguage) {
    // Preferences another writer stored rule over the desktop's language.
    if (snapshot.revision != 0 && !keepingUnstoredLanguage) {
        unstoredLanguage_.reset();
    }
    const InstallationPreferences effective = inForce(snapshot.preferences);
    // Switched before changed() is emitted, so that listeners that rebuild their texts already get
    // the new language.
    MirelInterfaceLocalization::update(effective.language);
    if (revision_ != snapshot.revision || committed_ != snapshot.preferences) {
        revision_ = snapshot.revision;
        // Takes the snapshot as stored, not the effective preferences; otherwise the unstored
        // language would count as saved and would not be written.
        committed_ = snapshot.preferences;
        notify();
    }
    if (replacingDraft) {
        applyDraft(effective);
    }
    // Posted on each call, even when the snapshot equals the committed preferences, so receivers
    // must cope with repeated values.
    auto& notifications = InstallationPreferencesNotifications::shared();
    notifications.postKeyboardShortcutsDidChange(effective.keyboardShortcuts);
    notifications.postInterfaceLanguageDidChange(effective.language);
}

// A call made while a load or save is running does not wait for it: done runs at once, possibly
// before hasLoaded_ is true. After a failed or cancelled load hasLoaded_ is still false, so the
// next call tries again.
void DashboardPreferencesModel::loadIfNeeded(std::function<void()> done) {
    if (hasLoaded_ || phase_.kind == Phase::Kind::loading || phase_.kind == Phase::Kind::saving) {
        if (done) {
            done();
        }
        return;
    }
    // Kept to notice edits made while the load runs, since setAppearance() is not blocked then. If
    // the draft no longer equals it, the loaded values become the committed ones but leave the
    // draft as it is.
    const InstallationPreferences remembered = draft();
    setPhase({Phase::Kind::loading, {}});
    loadStop_ = std::stop_source();
    support::runInBackground(
        this,
        [load = load_, keepAlive = keepAlive_, stop = loadStop_.get_token()] {
            return load.execute({}, stop);
        },
        [this, remembered,
         done = std::move(done)](support::Outcome<LoadInstallationPreferencesResult> outcome) {
            if (outcome.succeeded()) {
                apply(outcome.get().snapshot, draft() == remembered);
                // Set while the phase is still loading, so canEdit() turns true only with the
                // change to idle below, when snapshot and draft are both in place.
                if (!hasLoaded_) {
                    hasLoaded_ = true;
                    notify();
                }
                setPhase({Phase::Kind::idle, {}});
            } else {
                const InstallationPreferencesFailure failure = failureOf(outcome.failure());
                setPhase(failure.code == PreferencesFailureCode::cancelled
                             ? Phase{Phase::Kind::idle, {}}
                             : Phase{Phase::Kind::failed, failure.message});
            }
            if (done) {
                done();
            }
        });
}

void DashboardPreferencesModel::save(Completion completion) {
    // The second test matters on a first start. With a Chinese desktop and English as the default,
    // choosing English makes the draft equal to committed_, yet the unstored Chinese is still in
    // force, so the choice must be written.
    if (!canEdit() || (draft() == committed_ && !unstoredLanguageInForce())) {
        return;
    }
    // The draft as sent, compared again when the result arrives. If light was sent and the user
    // picks system meanwhile, the two differ: light becomes committed and system stays in the
    // draft as an unsaved edit.
    const InstallationPreferences taken = draft();
    const std::int64_t revision = revision_;
    saveStop_.request_stop();
    saveStop_ = std::stop_source();
    const std::uint64_t generation = ++saveGeneration_;
    setPhase({Phase::Kind::saving, {}});
    UpdateInstallationPreferencesRequest request{revision, taken,
                                                 "settings_" + support::makeLowercaseUUIDString()};
    support::runInBackground(
        this,
        [update = update_, keepAlive = keepAlive_, request = std::move(request),
         stop = saveStop_.get_token()] { return update.execute(request, stop); },
        [this, taken, generation, completion = std::move(completion)](
            support::Outcome<UpdateInstallationPreferencesResult> outcome) {
            if (generation != saveGeneration_) {
                // A newer save took over; this one only reports that it was dropped.
                call(completion, failed(cancelledFailure()));
                return;
            }
            if (outcome.succeeded()) {
                const UpdateInstallationPreferencesResult& result = outcome.get();
                unstoredLanguage_.reset();
                apply(result.snapshot, draft() == taken);
                // The phase is settled before the completion runs, so the completion may start
                // another save at once.
                setPhase({Phase::Kind::idle, {}});
                call(completion, success(result.changed));
                return;
            }
            const InstallationPreferencesFailure failure = failureOf(outcome.failure());
            // After a conflict or an unknown outcome revision_ may no longer match the store, so
            // the store is read first and the caller hears of the failure afterwards. The phase
            // stays saving until then, which blocks further edits.
            switch (failure.code) {
                case PreferencesFailureCode::commitOutcomeUnknown:
                case PreferencesFailureCode::revisionConflict:
                    reconcileAfterConflict(
                        failure.code == PreferencesFailureCode::revisionConflict
                            ? "本机设置已发生变化，请检查后重新保存。"
                            : "已重新读取本机设置，请核对当前内容。",
                        [completion, failure] { call(completion, failed(failure)); });
                    return;
                case PreferencesFailureCode::cancelled:
                    setPhase({Phase::Kind::idle, {}});
                    break;
                default:
                    setPhase({Phase::Kind::failed, failure.message});
                    break;
            }
            call(completion, failed(failure));
        });
}

// Rereads the store but keeps the draft. If revision 4 was sent and the store is at 5, revision_
// becomes 5 and the user's choices remain, so the next save is based on 5. The phase ends as
// failed even when the reread succeeds, because the message asks the user to check the values;
// done runs in every case.
void DashboardPreferencesModel::reconcileAfterConflict(std::string message,
                                                       std::function<void()> done) {
    support::runInBackground(
        this,
        [load = load_, keepAlive = keepAlive_, stop = loadStop_.get_token()] {
            return load.execute({}, stop);
        },
        [this, message = std::move(message),
         done = std::move(done)](support::Outcome<LoadInstallationPreferencesResult> outcome) {
            if (outcome.succeeded()) {
                apply(outcome.get().snapshot, false);
                if (!hasLoaded_) {
                    hasLoaded_ = true;
                    notify();
                }
                setPhase({Phase::Kind::failed, message});
            } else if (const auto shown = shownFailure(outcome.failure())) {
                setPhase({Phase::Kind::failed, shown->message});
            } else {
                setPhase({Phase::Kind::idle, {}});
            }
            done();
        });
}

// Changes only the draft and works in any phase, also during a load or save; those compare drafts
// to keep such an edit.
void DashboardPreferencesModel::setAppearance(DashboardSettingsAppearance appearance) {
    if (appearance_ != appearance) {
        appearance_ = appearance;
        notify();
    }
}

void DashboardPreferencesModel::selectLanguage(DashboardSettingsLanguage language,
                                               Completion completion) {
    if (!canEdit()) {
        return;
    }
    if (language_ == language) {
        call(completion, success(false));
        return;
    }
    // The draft and the interface switch before the write, so the user sees the language without
    // waiting for the store. A failed save does not put the draft back.
    language_ = language;
    notify();
    const InstallationLanguage stored = language == DashboardSettingsLanguage::simplifiedChinese
                                            ? InstallationLanguage::simplifiedChinese
                                            : InstallationLanguage::english;
    MirelInterfaceLocalization::update(stored);
    InstallationPreferencesNotifications::shared().postInterfaceLanguageDidChange(stored);
    save(std::move(completion));
}

void DashboardPreferencesModel::discardChanges() {
    if (phase_.kind == Phase::Kind::loading || phase_.kind == Phase::Kind::saving) {
        return;
    }
    // Goes back to the language in force rather than the committed one, so discarding on a first
    // start does not replace the desktop's language with the stored default.
    applyDraft(inForce(committed_));
    if (phase_.kind == Phase::Kind::failed) {
        setPhase({Phase::Kind::idle, {}});
    }
}

// The committed map holds only deviations from the catalog, so a missing entry means the default.
bool DashboardPreferencesModel::shortcutIsDefault(MirelCommandID id) const {
    return !committed_.keyboardShortcuts.contains(std::string(toString(id)));
}

void DashboardPreferencesModel::setShortcut(const InstallationKeyboardShortcut& shortcut,
                                            MirelCommandID id, Completion completion) {
    if (!canEdit()) {
        return;
    }
    const MirelCommandDefinition& definition = MirelCommandCatalog::definition(id);
    if (!definition.isCustomizable) {
        return;
    }
    InstallationKeyboardShortcuts overrides = committed_.keyboardShortcuts;
    // Choosing the default removes the entry instead of storing an equal one, which keeps
    // shortcutIsDefault() right.
    if (definition.defaultShortcut == shortcut) {
        overrides.erase(std::string(toString(id)));
    } else {
        overrides[std::string(toString(id))] = shortcut;
    }
    replaceShortcutOverrides(overrides, id, std::move(completion));
}

void DashboardPreferencesModel::resetShortcut(MirelCommandID id, Completion completion) {
    if (!canEdit()) {
        return;
    }
    InstallationKeyboardShortcuts overrides = committed_.keyboardShortcuts;
    overrides.erase(std::string(toString(id)));
    replaceShortcutOverrides(overrides, id, std::move(completion));
}

void DashboardPreferencesModel::restoreDefaultShortcuts(Completion completion) {
    if (!canEdit()) {
        return;
    }
    // An empty map means defaults throughout; without an id no single row is marked as being
    // written.
    replaceShortcutOverrides({}, std::nullopt, std::move(completion));
}

void DashboardPreferencesModel::replaceShortcutOverrides(
    const InstallationKeyboardShortcuts& overrides, std::optional<MirelCommandID> id,
    Completion completion) {
    if (!canEdit()) {
        return;
    }
    // A stop source cannot be reset once stopped, so each replacement gets a new one.
    shortcutStop_.request_stop();
    shortcutStop_ = std::stop_source();
    const std::uint64_t generation = ++shortcutGeneration_;
    shortcutFailureMessage_.reset();
    shortcutSavingCommandID_ = id;
    // From here canEdit() is false, which holds back settings saves as well: both kinds of write
    // use revision_, and the first to finish would make the other's outdated.
    isReplacingKeyboardShortcuts_ = true;
    notify();
    ReplaceInstallationKeyboardShortcutsRequest request{
        revision_, overrides, "shortcuts_" + support::makeLowercaseUUIDString()};
    support::runInBackground(
        this,
        [replace = replaceShortcuts_, keepAlive = keepAlive_, request = std::move(request),
         stop = shortcutStop_.get_token()] { return replace.execute(request, stop); },
        [this, generation, completion = std::move(completion)](
            support::Outcome<ReplaceInstallationKeyboardShortcutsResult> outcome) {
            // Ends the busy state only for the newest replacement. It runs after the completion,
            // so an edit started from within the completion is still refused by canEdit().
            const auto finish = [this, generation] {
                if (generation == shortcutGeneration_) {
                    shortcutSavingCommandID_.reset();
                    isReplacingKeyboardShortcuts_ = false;
                    notify();
                }
            };
            if (outcome.succeeded()) {
                const ReplaceInstallationKeyboardShortcutsResult& result = outcome.get();
                // The draft is kept, since a shortcut write says nothing about unsaved appearance
                // or language choices. The unstored language is kept too, so the interface does
                // not flip to the stored default before endUnstoredLanguage() has dealt with it.
                apply(result.snapshot, false, true);
                call(completion, success(result.changed));
                finish();
                // Must come after finish(): it may call save(), which does nothing while the
                // replacement is still marked as running.
                endUnstoredLanguage();
                return;
            }
            const InstallationPreferencesFailure failure = failureOf(outcome.failure());
            if (failure.code == PreferencesFailureCode::commitOutcomeUnknown ||
                failure.code == PreferencesFailureCode::revisionConflict) {
                // The busy mark stays until the reread has ended, so the next shortcut change
                // starts from the overrides and revision just read.
                reloadShortcutsAfterConflict([this, failure, completion, finish] {
                    shortcutFailureMessage_ = failure.message;
                    notify();
                    call(completion, failed(failure));
                    finish();
                });
                return;
            }
            if (failure.code != PreferencesFailureCode::cancelled) {
                shortcutFailureMessage_ = failure.message;
                notify();
            }
            call(completion, failed(failure));
            finish();
        });
}

// Unlike the reread after a settings save, this leaves the phase alone and reports through the
// shortcut message. The draft is kept, and done runs whether or not the load succeeds, because it
// clears the busy mark.
void DashboardPreferencesModel::reloadShortcutsAfterConflict(std::function<void()> done) {
    support::runInBackground(
        this,
        [load = load_, keepAlive = keepAlive_, stop = shortcutStop_.get_token()] {
            return load.execute({}, stop);
        },
        [this,
         done = std::move(done)](support::Outcome<LoadInstallationPreferencesResult> outcome) {
            if (outcome.succeeded()) {
                apply(outcome.get().snapshot, false);
                if (!hasLoaded_) {
                    hasLoaded_ = true;
                    notify();
                }
            } else if (const auto shown = shownFailure(outcome.failure())) {
                shortcutFailureMessage_ = shown->message;
                notify();
            }
            done();
        });
}

}  // namespace mirel::dashboard
