/*
 * Holds the state behind the project folder settings: the last known snapshot, the current phase
 * and what a failure suggests or lets the user retry. Loading, saving and revealing run in the
 * background, and their completion callbacks install the result and move the phase. A save whose
 * effect is uncertain is followed by a fresh load, which decides whether it took hold.
 */
#include "Mirel/Settings/Library/DashboardProjectLibraryLocationModel.h"

#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::settings {

namespace {

using Failure = ProjectLibraryLocationFailure;
using Kind = DashboardProjectLibraryLocationModel::Phase::Kind;

constexpr const char* kCheckDisk = "检查磁盘状态后重试。";

// What a failed location call shows, none for a cancellation: a location failure as it is,
// anything else as the folder settings being unreadable.
std::optional<Failure> shownLocationFailure(const std::exception_ptr& error) {
    static const Failure unreadable(Failure::Code::storeUnavailable,
                                    "Mirel 无法读取项目文件夹设置。", true, true, std::nullopt,
                                    kCheckDisk);
    return support::presentedFailure(error, unreadable);
}

}  // namespace

DashboardProjectLibraryLocationModel::DashboardProjectLibraryLocationModel(
    DashboardProjectLibraryLocationUseCases useCases, const std::filesystem::path& activeDirectory,
    std::optional<ProjectLibraryAccessState> startupRecovery, std::shared_ptr<void> keepAlive,
    QObject* parent)
    : QObject(parent),
      useCases_(std::move(useCases)),
      keepAlive_(std::move(keepAlive)),
      startupRecoveryState_(startupRecovery) {
    // Until the first load returns, this provisional snapshot describes the directory in use. It
    // is written directly rather than through install, which would clear the startup recovery
    // state because the snapshot is marked accessible.
    const std::filesystem::path active = standardizedDirectory(activeDirectory);
    snapshot_.libraryID = "managed-default";
    snapshot_.activeDirectory = active;
    snapshot_.displayPath = active.string();
    snapshot_.accessState = ProjectLibraryAccessState::accessible;
    snapshot_.effectiveState = ProjectLibraryEffectiveState::active;
    phase_ = {Kind::loading, {}};
    // Posted rather than called, so the load starts after construction and the creator can connect
    // to changed first. The phase already says loading, so load does not signal it again.
    support::postToMainThread(this, [this] { load(); });
}

// Asks running calls to stop but does not wait for them. Their work lambdas hold copies of the use
// case and of keepAlive_, so they do not depend on the model's members.
DashboardProjectLibraryLocationModel::~DashboardProjectLibraryLocationModel() {
    stop_.request_stop();
}

void DashboardProjectLibraryLocationModel::setPhase(Phase phase) {
    if (phase_ != phase) {
        phase_ = std::move(phase);
        Q_EMIT changed();
    }
}

void DashboardProjectLibraryLocationModel::install(const ProjectLibraryLocationSnapshot& snapshot) {
    if (snapshot_ != snapshot) {
        snapshot_ = snapshot;
        Q_EMIT changed();
    }
    // The recovery state outlives any snapshot that is not accessible and is cleared by the first
    // installed one that is.
    if (snapshot_.accessState == ProjectLibraryAccessState::accessible && startupRecoveryState_) {
        startupRecoveryState_.reset();
        Q_EMIT changed();
    }
}

void DashboardProjectLibraryLocationModel::fail(
    std::string message, std::optional<std::string> suggestedAction, bool retryLoad,
    std::optional<UpdateProjectLibraryLocationRequest> retryUpdate) {
    // The retry action is a request to send again, true for a reload, or empty for no retry; a
    // request wins over retryLoad. It is set before any signal, so listeners already see the
    // matching action.
    if (retryUpdate) {
        retryAction_ = *retryUpdate;
    } else if (retryLoad) {
        retryAction_ = true;
    } else {
        retryAction_ = std::monostate{};
    }
    if (suggestedAction_ != suggestedAction) {
        suggestedAction_ = std::move(suggestedAction);
        Q_EMIT changed();
    }
    setPhase({Kind::failed, std::move(message)});
}

// Within this code only a cancelled load leaves the phase idle, so this restarts such a load and
// does nothing in other phases.
void DashboardProjectLibraryLocationModel::loadIfNeeded() {
    if (phase_.kind == Kind::idle) {
        load();
    }
}

void DashboardProjectLibraryLocationModel::load() {
    if (suggestedAction_) {
        suggestedAction_.reset();
    }
    retryAction_ = std::monostate{};
    setPhase({Kind::loading, {}});
    // The work captures copies instead of the model, whose members are touched only in the
    // completion callback.
    support::runInBackground(
        this,
        [load = useCases_.load, keepAlive = keepAlive_, stop = stop_.get_token()] {
            return load.execute({}, stop);
        },
        [this](support::Outcome<LoadProjectLibraryLocationResult> outcome) {
            if (outcome.succeeded()) {
                install(outcome.get().snapshot);
                setPhase({Kind::loaded, {}});
                return;
            }
            if (const std::optional<Failure> error = shownLocationFailure(outcome.failure())) {
                // A retryable load failure offers another load; no update request is involved.
                fail(error->message, error->suggestedAction, error->retryable);
            } else {
                setPhase({Kind::idle, {}});
            }
        });
}

void DashboardProjectLibraryLocationModel::selectDirectory(const std::filesystem::path& directory) {
    if (isBusy()) {
        return;
    }
    // The request carries the revision of the snapshot the choice was based on, and a new
    // identifier for each choice. A retry reuses the stored request, identifier included.
    save({snapshot_.revision,
          ProjectLibraryLocationSelection::userSelected(standardizedDirectory(directory)),
          "settings-library-" + support::makeLowercaseUUIDString()});
}

void DashboardProjectLibraryLocationModel::save(UpdateProjectLibraryLocationRequest request) {
    if (suggestedAction_) {
        suggestedAction_.reset();
    }
    retryAction_ = std::monostate{};
    setPhase({Kind::saving, {}});
    support::runInBackground(
        this,
        [update = useCases_.update, keepAlive = keepAlive_, request, stop = stop_.get_token()] {
            return update.execute(request, stop);
        },
        [this, request](support::Outcome<UpdateProjectLibraryLocationResult> outcome) {
            if (!outcome.succeeded()) {
                if (const std::optional<Failure> error = shownLocationFailure(outcome.failure())) {
                    handleUpdateFailure(*error, request);
                } else {
                    // A cancelled save keeps the earlier snapshot, which is still loaded.
                    setPhase({Kind::loaded, {}});
                }
                return;
            }
            const UpdateProjectLibraryLocationResult result = outcome.get();
            // Installed before the phase changes, so whoever reacts to loaded finds the new
            // snapshot.
            install(result.snapshot);
            setPhase({Kind::loaded, {}});
            if (!result.requiresApplicationRestart) {
                return;
            }
            // The new folder is already saved at this point, so a failed relaunch is shown without
            // a retry that would save it again.
            try {
                useCases_.relaunch.execute(
                    {result.snapshot.revision, "relaunch-" + result.requestID});
            } catch (const ApplicationRelaunchFailure& failure) {
                fail(failure.message, failure.suggestedAction, false);
            }
        });
}

void DashboardProjectLibraryLocationModel::handleUpdateFailure(
    const Failure& failure, const UpdateProjectLibraryLocationRequest& request) {
    if (failure.code == Failure::Code::cancelled) {
        setPhase({Kind::loaded, {}});
        return;
    }
    // With the installation unchanged and no other revision reported, the snapshot still holds and
    // the same request may be repeated. In all remaining cases the snapshot may be out of date, so
    // it is loaded anew before anything is shown.
    if (!failure.currentRevision && failure.installationUnchanged) {
        fail(failure.message, failure.suggestedAction, false,
             failure.retryable ? std::optional(request) : std::nullopt);
        return;
    }
    loadAfterUncertainUpdate(failure, request);
}

void DashboardProjectLibraryLocationModel::loadAfterUncertainUpdate(
    const Failure& failure, const UpdateProjectLibraryLocationRequest& request) {
    setPhase({Kind::loading, {}});
    support::runInBackground(
        this,
        [load = useCases_.load, keepAlive = keepAlive_, stop = stop_.get_token()] {
            return load.execute({}, stop);
        },
        [this, failure, request](support::Outcome<LoadProjectLibraryLocationResult> outcome) {
            if (outcome.succeeded()) {
                install(outcome.get().snapshot);
                // The stored state has the last word: if it already matches the request, the
                // update's failure is dropped. Otherwise that failure is shown without a retry,
                // since the request was built on the earlier revision.
                if (selectionMatches(request.selection, snapshot_)) {
                    setPhase({Kind::loaded, {}});
                } else {
                    fail(failure.message, failure.suggestedAction, false);
                }
                return;
            }
            if (const std::optional<Failure> error = shownLocationFailure(outcome.failure())) {
                fail(error->message, error->suggestedAction, error->retryable);
            } else {
                // Unlike a cancelled load, this returns to loaded rather than idle, and the
                // snapshot from before the update stays.
                setPhase({Kind::loaded, {}});
            }
        });
}

bool DashboardProjectLibraryLocationModel::selectionMatches(
    const ProjectLibraryLocationSelection& selection,
    const ProjectLibraryLocationSnapshot& snapshot) const {
    if (selection.isManagedDefault()) {
        return snapshot.source == ProjectLibraryLocationSource::managedDefault;
    }
    // Compares the configured directory, not the active one, because a change may need a restart
    // to take effect. Both sides go through standardizedDirectory, so spellings it maps to one
    // form count as equal. A snapshot with no configured directory matches no user selection.
    return snapshot.configuredDirectory && standardizedDirectory(*snapshot.configuredDirectory) ==
                                               standardizedDirectory(*selection.userDirectory());
}

void DashboardProjectLibraryLocationModel::reportImporterFailure(const std::string& description) {
    if (isBusy()) {
        return;
    }
    // A description of nothing but white space would show an empty failure, so a general message
    // replaces it.
    std::string message = support::trimmingWhitespaceAndNewlines(description);
    if (message.empty()) {
        message = "无法读取所选项目文件夹。";
    }
    fail(std::move(message), "重新选择项目文件夹。", false);
}

void DashboardProjectLibraryLocationModel::revealActiveDirectory() {
    if (isBusy() || isRevealing_) {
        return;
    }
    // Revealing has its own flag and leaves the phase alone unless it fails, so a loaded view
    // stays loaded meanwhile. The flag also blocks a second reveal.
    isRevealing_ = true;
    Q_EMIT changed();
    support::runInBackground(
        this,
        [reveal = useCases_.reveal, keepAlive = keepAlive_, directory = snapshot_.activeDirectory,
         stop = stop_.get_token()] { return reveal.execute({directory}, stop); },
        [this](support::Outcome<RevealProjectLibraryResult> outcome) {
            if (!outcome.succeeded()) {
                if (const std::optional<Failure> error = shownLocationFailure(outcome.failure())) {
                    fail(error->message, error->suggestedAction, false);
                }
            }
            // Reached after success, failure and cancellation alike; if it stayed set, no later
            // reveal could start.
            isRevealing_ = false;
            Q_EMIT changed();
        });
}

}  // namespace mirel::settings
