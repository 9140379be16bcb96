/*
 * Holds the state of the account settings (profile draft, sign-in methods, deletion) and runs
 * operations on it through replaceable actions, which `of` connects to a DashboardAccountModel.
 * Account data enters through synchronizeAccount, or through applyAuthoritativeProfile after a
 * successful save, binding or removal. An asynchronous account operation puts a fresh stop_source
 * in one of three slots, sets a phase, and settles both in its completion. A filled slot refuses
 * another operation of its group, while the groups can overlap. Avatar import runs on a worker and
 * is guarded by a counter instead. Changes are announced through changed().
 */
#include "Mirel/Account/Models/DashboardSettingsAccountModel.h"

#include "Mirel/Account/Models/DashboardAvatarPreparer.h"
#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UnicodeText.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/StringTables.h"

namespace mirel::account {

namespace {

using ProfileKind = DashboardSettingsProfilePhase::Kind;
using ConnectionKind = DashboardSettingsConnectionPhase::Kind;
using Code = AccountFailure::Code;

std::string trimmed(const std::string& text) {
    return support::trimmingWhitespaceAndNewlines(text);
}

// The failure text of an error the callers have found not to be a cancellation: an account
// failure's message (a `cancelled` one included), else the unavailable service's.
std::string failureText(const std::exception_ptr& error) {
    if (const auto failure = support::failureOfKind<AccountFailure>(error)) {
        return failure->message;
    }
    return DashboardAccountModel::unavailableFailure().message;
}

// Whether a failed binding or removal was cancelled by this model: its own stop (which the account
// model reports as a `cancelled` account failure) or a bare cancellation. A `cancelled` failure the
// account model ends with by itself is a failure like any other for these two operations.
bool cancelledHere(const std::exception_ptr& error, const std::stop_source& task) {
    return support::isOperationCancelled(error) ||
           (task.stop_requested() && support::isCancellation<AccountFailure>(error));
}

std::string normalizedDisplayName(const AccountUser& user) {
    return user.resolvedDisplayName();
}

}  // namespace

// The lambdas keep a plain pointer to the model and do not own it, so the model must outlive the
// returned actions and whatever copies are made of them.
DashboardSettingsAccountActions DashboardSettingsAccountActions::of(DashboardAccountModel& model) {
    DashboardAccountModel* account = &model;
    DashboardSettingsAccountActions actions;
    actions.saveProfile = [account](const std::string& name,
                                    const std::optional<AccountAvatarUpload>& avatar,
                                    std::stop_token stop, Completion<AccountUser> done) {
        account->updateProfileAndWait(name, avatar, stop, std::move(done));
    };
    actions.sendBindingEmailCode = [account](const std::string& email, std::stop_token stop,
                                             Completion<SendAccountBindingEmailCodeResult> done) {
        account->sendBindingEmailCodeAndWait(email, stop, std::move(done));
    };
    actions.bindEmail = [account](const std::string& email, const std::string& code,
                                  std::stop_token stop, Completion<AccountUser> done) {
        account->bindEmailAndWait(email, code, stop, std::move(done));
    };
    actions.bindWechat = [account](DashboardAccountModel::OpenWechatAuthorization open,
                                   std::stop_token stop, Completion<AccountUser> done) {
        account->bindWechatAndWait(std::move(open), stop, std::move(done));
    };
    actions.unbindEmail = [account](std::stop_token stop, Completion<AccountUser> done) {
        account->unbindEmailAndWait(stop, std::move(done));
    };
    actions.unbindWechat = [account](std::stop_token stop, Completion<AccountUser> done) {
        account->unbindWechatAndWait(stop, std::move(done));
    };
    actions.copyAccountID = [account] { return account->copyCurrentUserID(); };
    actions.deleteAccount = [account](std::stop_token stop, Completion<void> done) {
        account->deleteAccountAndWait(stop, std::move(done));
    };
    return actions;
}

DashboardSettingsAccountModel::DashboardSettingsAccountModel(
    DashboardSettingsAccountActions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)) {
    // Starting from the signed-out branch fills the labels with localized text, so the getters
    // have something to show before the first account arrives.
    synchronizeAccount(std::nullopt, QImage());
}

DashboardSettingsAccountModel::~DashboardSettingsAccountModel() {
    // Only asks the running operations to stop and does not wait for them. An empty slot means
    // that nothing of that group is running.
    for (const auto& task : {profileTask_, connectionTask_, deleteTask_}) {
        if (task) {
            task->request_stop();
        }
    }
}

std::string DashboardSettingsAccountModel::text(const char* key) const {
    const auto& table = widgets::Localization::shared().tables().table(
        isEnglish_ ? widgets::InterfaceLanguage::english
                   : widgets::InterfaceLanguage::simplifiedChinese);
    const auto found = table.find(std::string_view(key));
    // A key missing from the table is returned as it is, so a forgotten translation shows up as
    // its key rather than as blank text.
    return found != table.end() ? found->second.toStdString() : std::string(key);
}

void DashboardSettingsAccountModel::setEnglish(bool english) {
    if (isEnglish_ != english) {
        isEnglish_ = english;
        // The signed-out labels are stored as finished text, so they must be built again in the
        // new language. With an account signed in, the stored name and label come from the account
        // and stay.
        if (!isAuthenticated_) {
            synchronizeAccount(std::nullopt, QImage());
        }
        Q_EMIT changed();
    }
}

std::string DashboardSettingsAccountModel::connectionLabel(
    DashboardSettingsConnectionKind kind) const {
    return kind == DashboardSettingsConnectionKind::email ? text("account.settings.email")
                                                          : text("account.settings.wechat");
}

// Takes over the account as the rest of the app knows it; no user means signed out. Signing out
// drops drafts, pictures and connection work, while an update for a signed-in user spares a
// profile that is being edited or saved.
void DashboardSettingsAccountModel::synchronizeAccount(const std::optional<AccountUser>& user,
                                                       const QImage& avatarImage) {
    if (!user) {
        cancelAccountIDCopy();
        isAuthenticated_ = false;
        showsDeleteConfirmation_ = false;
        deleteConfirmationPhrase_.clear();
        email_ = text("settings.account.signedOut");
        boundEmail_.reset();
        isWechatBound_ = false;
        // Stops a binding or removal still running for the account that has gone, and also closes
        // the email binding and withdraws a pending removal.
        cancelConnectionWork();
        committedDisplayName_ = text("settings.account.localUser");
        draftDisplayName_ = committedDisplayName_;
        remoteAvatarURL_.reset();
        ++avatarImport_;  // a picture still being read is not this account's any more
        draftAvatarImage_ = QImage();
        draftAvatarUpload_.reset();
        committedAvatarImage_ = QImage();
        Q_EMIT changed();
        return;
    }
    // Must be worked out before the committed name changes, since profileIsDirty compares against
    // it. With committed and draft both "Ann" and a new name "Bob", the draft is clean and follows
    // to "Bob"; asked afterwards, "Ann" would look like an edit and be kept.
    const bool keepsDrafts = profileTask_ != nullptr || profileIsDirty();
    isAuthenticated_ = true;
    email_ = user->accountDisplayLabel();
    boundEmail_ = user->email;
    isWechatBound_ = user->wechatBound.value_or(false);
    const bool avatarChanged = remoteAvatarURL_ != user->avatarURL;
    remoteAvatarURL_ = user->avatarURL;
    committedDisplayName_ = normalizedDisplayName(*user);
    if (!keepsDrafts) {
        draftDisplayName_ = committedDisplayName_;
    }
    // A null picture has two meanings: with an unchanged URL the picture already held stays, while
    // with a changed URL it belongs to the old avatar and is cleared. A picture that is passed in
    // replaces the held one in either case.
    if (!avatarImage.isNull() || avatarChanged) {
        committedAvatarImage_ = avatarImage;
    }
    Q_EMIT changed();
}

void DashboardSettingsAccountModel::setDraftDisplayName(const std::string& name) {
    if (draftDisplayName_ != name) {
        draftDisplayName_ = name;
        markProfileEdited();
        Q_EMIT changed();
    }
}

std::string DashboardSettingsAccountModel::visibleDisplayName() const {
    return committedDisplayName_.empty() ? email_ : committedDisplayName_;
}

const QImage& DashboardSettingsAccountModel::avatarImage() const {
    return draftAvatarImage_.isNull() ? committedAvatarImage_ : draftAvatarImage_;
}

bool DashboardSettingsAccountModel::profileIsDirty() const {
    // The draft is trimmed before the comparison, so spaces typed around an unchanged name do not
    // count as an edit. A draft picture counts by being there, even if it looks the same as the
    // current one.
    return trimmed(draftDisplayName_) != committedDisplayName_ || !draftAvatarImage_.isNull();
}

std::optional<std::string> DashboardSettingsAccountModel::displayNameValidationMessage() const {
    // Stays silent until a save has been tried, so a half-typed name is not marked as wrong.
    // markProfileEdited clears the flag, which hides the message again at the next edit.
    if (!profileSaveAttempted_) {
        return std::nullopt;
    }
    // Counts what a reader sees as characters, not bytes: a two-character Chinese name is 6 bytes
    // in UTF-8 but has length 2 and passes. Both limits, 2 and 20, are allowed.
    const std::size_t length = support::graphemeClusterCount(trimmed(draftDisplayName_));
    if (length >= 2 && length <= 20) {
        return std::nullopt;
    }
    return text("settings.account.displayNameLength");
}

void DashboardSettingsAccountModel::setProfilePhase(DashboardSettingsProfilePhase phase) {
    // An equal phase is not announced, so a caller that changes other fields as well cannot rely
    // on this signal alone.
    if (profilePhase_ != phase) {
        profilePhase_ = std::move(phase);
        Q_EMIT changed();
    }
}

void DashboardSettingsAccountModel::markProfileEdited() {
    profileSaveAttempted_ = false;
    // An edit makes the result of the last save out of date, so a failed or saved phase returns to
    // idle. A saving phase stays, because its operation is still running and will settle the phase
    // itself.
    if (profilePhase_.kind == ProfileKind::failed || profilePhase_.kind == ProfileKind::saved) {
        profilePhase_ = {};
    }
    Q_EMIT changed();
}

void DashboardSettingsAccountModel::importAvatar(const std::filesystem::path& file) {
    // Reading and decoding a large picture takes hundreds of milliseconds: it runs on a worker.
    // The newest choice wins, and a result that arrives after the account changed is dropped.
    const std::uint64_t import = ++avatarImport_;
    support::runInBackground(
        this, [file] { return DashboardAvatarPreparer::prepare(file); },
        [this, import](support::Outcome<DashboardPreparedAvatar> outcome) {
            if (import != avatarImport_) {
                return;
            }
            if (outcome.succeeded()) {
                DashboardPreparedAvatar& prepared = outcome.get();
                draftAvatarImage_ = std::move(prepared.preview);
                draftAvatarUpload_ = std::move(prepared.upload);
                markProfileEdited();
            } else if (const auto error = support::failureOfKind<DashboardAvatarPreparationError>(
                           outcome.failure())) {
                // A picture that fails leaves the earlier draft picture and its upload in place;
                // only the phase reports the failure.
                setProfilePhase({ProfileKind::failed, error->what()});
            } else {
                setProfilePhase(
                    {ProfileKind::failed, DashboardAvatarPreparationError(
                                              DashboardAvatarPreparationError::Kind::unreadable)
                                              .what()});
            }
        });
}

void DashboardSettingsAccountModel::saveProfile() {
    // An action that was not supplied makes the call do nothing, as do a clean profile and a save
    // already running. The other operations guard themselves in the same way.
    if (!isAuthenticated_ || !profileIsDirty() || profileTask_ || !actions_.saveProfile) {
        return;
    }
    // Has to come before the check, because displayNameValidationMessage returns nothing while the
    // flag is unset and a name of bad length would get through.
    profileSaveAttempted_ = true;
    if (displayNameValidationMessage()) {
        setProfilePhase({ProfileKind::failed, text("settings.account.profileCheck")});
        return;
    }
    const std::string name = trimmed(draftDisplayName_);
    auto task = std::make_shared<std::stop_source>();
    // The slot is filled before the action is called. If the action completed at once, filling it
    // afterwards would leave a finished task there and block later saves.
    profileTask_ = task;
    setProfilePhase({ProfileKind::saving, {}});
    // The upload is empty when only the name was edited. The trimmed name is sent, while the draft
    // keeps what was typed until the reply arrives.
    actions_.saveProfile(
        name, draftAvatarUpload_, task->get_token(),
        [this, task](support::Outcome<AccountUser> outcome) {
            // The shared pointer also serves as the identity of this operation, so a completion
            // empties the slot only while its own task is in it.
            if (profileTask_ == task) {
                profileTask_.reset();
            }
            if (outcome.succeeded()) {
                applyAuthoritativeProfile(outcome.get());
                setProfilePhase({ProfileKind::saved, {}});
                Q_EMIT toastRequested(QString::fromStdString(text("settings.account.saved")),
                                      QString());
            } else if (support::isCancellation<AccountFailure>(outcome.failure())) {
                // A cancelled save is no error: the phase returns to idle and the drafts stay, so
                // the same save can be started again.
                setProfilePhase({});
            } else {
                setProfilePhase({ProfileKind::failed, failureText(outcome.failure())});
            }
        });
}

// Takes the account returned by a successful operation as the new committed state. Unlike
// synchronizeAccount, it does not spare the drafts: the name draft follows the returned name and
// the attempted flag is cleared.
void DashboardSettingsAccountModel::applyAuthoritativeProfile(const AccountUser& user) {
    isAuthenticated_ = true;
    email_ = user.accountDisplayLabel();
    boundEmail_ = user.email;
    isWechatBound_ = user.wechatBound.value_or(false);
    committedDisplayName_ = normalizedDisplayName(user);
    draftDisplayName_ = committedDisplayName_;
    const bool avatarChanged = remoteAvatarURL_ != user.avatarURL;
    remoteAvatarURL_ = user.avatarURL;
    // Must run before the draft is cleared below. A draft picture moves to the committed place, so
    // the shown picture does not change; without a draft, a changed URL clears the old picture
    // until synchronizeAccount brings the new one.
    if (!draftAvatarImage_.isNull()) {
        committedAvatarImage_ = draftAvatarImage_;
    } else if (avatarChanged) {
        committedAvatarImage_ = QImage();
    }
    draftAvatarImage_ = QImage();
    draftAvatarUpload_.reset();
    profileSaveAttempted_ = false;
    Q_EMIT changed();
}

void DashboardSettingsAccountModel::cancelProfileChanges() {
    // A save in progress has already been handed its values, so the edits cannot be taken back
    // until it has settled.
    if (profilePhase_.kind == ProfileKind::saving) {
        return;
    }
    draftDisplayName_ = committedDisplayName_;
    // Without this, a picture still being read would arrive after the cancel and bring a draft
    // back.
    ++avatarImport_;
    draftAvatarImage_ = QImage();
    draftAvatarUpload_.reset();
    profileSaveAttempted_ = false;
    profilePhase_ = {};
    Q_EMIT changed();
}

void DashboardSettingsAccountModel::toastEnded() {
    // The saved phase lasts as long as its toast. The check keeps a toast that ends late from
    // wiping out a newer phase, such as saving or failed.
    if (profilePhase_.kind == ProfileKind::saved) {
        setProfilePhase({});
    }
}

// Sign-in methods -------------------------------------------------------------------------------

void DashboardSettingsAccountModel::setConnectionPhase(DashboardSettingsConnectionPhase phase) {
    if (connectionPhase_ != phase) {
        connectionPhase_ = std::move(phase);
        Q_EMIT changed();
    }
}

void DashboardSettingsAccountModel::showAlert(std::string title, std::string message) {
    // The number makes two alerts with the same title and message distinct. A new alert replaces
    // one that is still showing; there is no queue.
    connectionAlert_ =
        DashboardSettingsConnectionAlert{nextAlertID_++, std::move(title), std::move(message)};
    Q_EMIT changed();
}

void DashboardSettingsAccountModel::dismissConnectionAlert() {
    if (connectionAlert_) {
        connectionAlert_.reset();
        Q_EMIT changed();
    }
}

// Code sending, both bindings and both removals share this one slot, so only one of them runs at a
// time. Callers must have found the slot empty, because a task still in it would be replaced
// without being stopped.
std::shared_ptr<std::stop_source> DashboardSettingsAccountModel::startConnectionTask() {
    connectionTask_ = std::make_shared<std::stop_source>();
    return connectionTask_;
}

void DashboardSettingsAccountModel::endConnectionTask(
    const std::shared_ptr<std::stop_source>& task) {
    // After cancelConnectionWork the slot may already hold a newer task, and the late completion
    // of the old one must not empty it.
    if (connectionTask_ == task) {
        connectionTask_.reset();
    }
}

void DashboardSettingsAccountModel::setPendingConnectionRemoval(
    std::optional<DashboardSettingsConnectionKind> kind) {
    if (pendingConnectionRemoval_ != kind) {
        pendingConnectionRemoval_ = kind;
        Q_EMIT changed();
    }
}

void DashboardSettingsAccountModel::setBindingEmail(const std::string& email) {
    if (bindingEmail_ != email) {
        bindingEmail_ = email;
        Q_EMIT changed();
    }
}

void DashboardSettingsAccountModel::setBindingEmailCode(const std::string& code) {
    if (bindingEmailCode_ != code) {
        bindingEmailCode_ = code;
        Q_EMIT changed();
    }
}

void DashboardSettingsAccountModel::presentEmailBinding() {
    // Refused when an email is already bound, since another can be bound only after the first is
    // removed. Opening starts from nothing: old input, an old challenge and an old failure are all
    // cleared.
    if (!isAuthenticated_ || boundEmail_ || connectionPhase_.isBusy()) {
        return;
    }
    bindingEmail_.clear();
    bindingEmailCode_.clear();
    emailBindingChallenge_.reset();
    connectionPhase_ = {};
    showsEmailBinding_ = true;
    Q_EMIT changed();
}

void DashboardSettingsAccountModel::dismissEmailBinding() {
    // The binding cannot be closed while an operation runs, as its completion still needs the
    // challenge and the phase.
    if (connectionPhase_.isBusy()) {
        return;
    }
    showsEmailBinding_ = false;
    bindingEmail_.clear();
    bindingEmailCode_.clear();
    emailBindingChallenge_.reset();
    connectionPhase_ = {};
    Q_EMIT changed();
}

void DashboardSettingsAccountModel::sendBindingEmailCode() {
    if (!isAuthenticated_ || connectionTask_ || !actions_.sendBindingEmailCode) {
        return;
    }
    const std::string email = AccountTextRules::lowercased(trimmed(bindingEmail_));
    const auto task = startConnectionTask();
    setConnectionPhase({ConnectionKind::sendingEmailCode, {}, {}});
    actions_.sendBindingEmailCode(
        email, task->get_token(),
        [this, task](support::Outcome<SendAccountBindingEmailCodeResult> outcome) {
            endConnectionTask(task);
            if (outcome.succeeded()) {
                const SendAccountBindingEmailCodeResult& result = outcome.get();
                // The field takes the service's form of the address, and a code typed for an
                // earlier message is cleared. The challenge stored next is what allows bindEmail
                // to run.
                bindingEmail_ = result.normalizedEmail;
                bindingEmailCode_.clear();
                emailBindingChallenge_ = DashboardSettingsEmailBindingChallenge{
                    result.normalizedEmail, result.expiresAt, result.resendAvailableAt};
                setConnectionPhase({ConnectionKind::awaitingEmailCode, {}, {}});
                Q_EMIT changed();
                return;
            }
            const std::optional<AccountFailure> failure =
                support::failureOfKind<AccountFailure>(outcome.failure());
            // Neither a cancelled nor a failed request touches the challenge, so after a failed
            // resend a code received earlier can still be entered and tried.
            if (support::isCancellation<AccountFailure>(outcome.failure())) {
                setConnectionPhase({});
            } else {
                setConnectionPhase({ConnectionKind::failed, {}, failureText(outcome.failure())});
            }
        });
}

void DashboardSettingsAccountModel::bindEmail() {
    if (!isAuthenticated_ || !emailBindingChallenge_ || connectionTask_ || !actions_.bindEmail) {
        return;
    }
    const auto task = startConnectionTask();
    setConnectionPhase({ConnectionKind::bindingEmail, {}, {}});
    actions_.bindEmail(
        emailBindingChallenge_->email, bindingEmailCode_, task->get_token(),
        [this, task](support::Outcome<AccountUser> outcome) {
            endConnectionTask(task);
            if (outcome.succeeded()) {
                applyAuthoritativeProfile(outcome.get());
                // The input and the challenge are used up once the email is bound. They are
                // cleared before the toast is requested, so whoever handles it finds the binding
                // closed.
                showsEmailBinding_ = false;
                bindingEmail_.clear();
                bindingEmailCode_.clear();
                emailBindingChallenge_.reset();
                setConnectionPhase({});
                Q_EMIT changed();
                Q_EMIT toastRequested(QString::fromStdString(text("settings.account.emailBound")),
                                      QString::fromStdString(text("settings.account.emailSignIn")));
            } else if (cancelledHere(outcome.failure(), *task)) {
                setConnectionPhase({ConnectionKind::awaitingEmailCode, {}, {}});
            } else {
                setConnectionPhase({ConnectionKind::failed, {}, failureText(outcome.failure())});
            }
        });
}

void DashboardSettingsAccountModel::bindWechat(
    DashboardAccountModel::OpenWechatAuthorization openAuthorization) {
    if (!isAuthenticated_ || isWechatBound_ || connectionTask_ || !actions_.bindWechat) {
        return;
    }
    const auto task = startConnectionTask();
    setConnectionPhase({ConnectionKind::bindingWechat, {}, {}});
    actions_.bindWechat(
        std::move(openAuthorization), task->get_token(),
        [this, task](support::Outcome<AccountUser> outcome) {
            endConnectionTask(task);
            if (outcome.succeeded()) {
                applyAuthoritativeProfile(outcome.get());
                setConnectionPhase({});
                Q_EMIT toastRequested(
                    QString::fromStdString(text("settings.account.wechatBound")),
                    QString::fromStdString(text("settings.account.wechatSignIn")));
                return;
            }
            const std::optional<AccountFailure> failure =
                support::failureOfKind<AccountFailure>(outcome.failure());
            // Any cancellation ends quietly here, including one the account model reports by
            // itself; bindEmail and the removals are stricter and go through cancelledHere.
            if (support::isCancellation<AccountFailure>(outcome.failure())) {
                setConnectionPhase({});
            } else if (failure && failure->code == Code::conflict) {
                setConnectionPhase({});
                showAlert(text("settings.account.wechatBindFailed"), failure->message);
            } else {
                setConnectionPhase({ConnectionKind::failed, {}, failureText(outcome.failure())});
            }
        });
}

void DashboardSettingsAccountModel::cancelConnectionRemoval() {
    // Once the removal is running, its confirmation can no longer be withdrawn.
    if (!connectionPhase_.isBusy()) {
        setPendingConnectionRemoval(std::nullopt);
    }
}

void DashboardSettingsAccountModel::confirmConnectionRemoval(DashboardSettingsConnectionKind kind) {
    // A reference to the stored action is enough, and one that was not supplied counts as false in
    // the guard below.
    const auto& unbind = kind == DashboardSettingsConnectionKind::email ? actions_.unbindEmail
                                                                        : actions_.unbindWechat;
    if (!isAuthenticated_ || connectionTask_ || !unbind) {
        return;
    }
    // Cleared without a signal of its own, because the phase change that follows announces both.
    pendingConnectionRemoval_.reset();
    const auto task = startConnectionTask();
    setConnectionPhase({ConnectionKind::unbinding, kind, {}});
    unbind(task->get_token(), [this, task, kind](support::Outcome<AccountUser> outcome) {
        endConnectionTask(task);
        if (outcome.succeeded()) {
            applyAuthoritativeProfile(outcome.get());
            setConnectionPhase({});
            Q_EMIT toastRequested(
                widgets::formatText(
                    QString::fromStdString(text("settings.account.connectionUnbound")),
                    {{"connection", connectionLabel(kind)}}),
                QString());
        } else if (cancelledHere(outcome.failure(), *task)) {
            setConnectionPhase({});
        } else {
            setConnectionPhase({ConnectionKind::failed, {}, failureText(outcome.failure())});
        }
    });
}

// Empties the slot at once instead of waiting for the completion, so a new connection operation
// can start straight away. The stopped operation still reports back later, and endConnectionTask
// then leaves the slot alone unless it holds that same task.
void DashboardSettingsAccountModel::cancelConnectionWork() {
    if (connectionTask_) {
        connectionTask_->request_stop();
        connectionTask_.reset();
    }
    showsEmailBinding_ = false;
    bindingEmail_.clear();
    bindingEmailCode_.clear();
    emailBindingChallenge_.reset();
    pendingConnectionRemoval_.reset();
    connectionPhase_ = {};
    Q_EMIT changed();
}

void DashboardSettingsAccountModel::copyAccountID() {
    if (!isAuthenticated_ || isCopyingAccountID_ || !actions_.copyAccountID) {
        return;
    }
    // Copying runs within this call, so the flag only matters for a call made from inside it, for
    // instance by a handler of the toast signal.
    isCopyingAccountID_ = true;
    const std::string title = text("settings.account.copyUserIDFailed");
    try {
        actions_.copyAccountID();
        Q_EMIT toastRequested(QString::fromStdString(text("settings.account.userIDCopied")),
                              QString());
    } catch (const AccountIDCopyFailure& failure) {
        // A cancelled copy shows neither toast nor alert. Other failures show their message,
        // followed by the suggested action on a second line when there is one.
        if (failure.code != AccountIDCopyFailure::Code::cancelled) {
            showAlert(title, failure.suggestedAction
                                 ? failure.message + "\n" + *failure.suggestedAction
                                 : failure.message);
        }
    } catch (...) {
        showAlert(title, text("settings.account.clipboardUnavailable"));
    }
    // Runs after success and after either handler; left set, the flag would make the guard above
    // refuse later copies.
    isCopyingAccountID_ = false;
    Q_EMIT changed();
}

void DashboardSettingsAccountModel::cancelAccountIDCopy() {
    isCopyingAccountID_ = false;
}

// Account deletion -------------------------------------------------------------------------------

std::string DashboardSettingsAccountModel::expectedDeletePhrase() const {
    return text("settings.account.deletePhrase");
}

bool DashboardSettingsAccountModel::canDelete() const {
    // Text that differs only in Unicode composition matches, such as "é" as one code point or as
    // "e" with a combining accent. The expected phrase follows the current language, so changing
    // the language after typing can make a matching phrase stop matching.
    return support::canonicallyEquivalent(deleteConfirmationPhrase_, expectedDeletePhrase()) &&
           deletePhase_.kind != DashboardSettingsDeletePhase::Kind::deleting;
}

void DashboardSettingsAccountModel::setDeleteConfirmationPhrase(const std::string& phrase) {
    if (deleteConfirmationPhrase_ != phrase) {
        deleteConfirmationPhrase_ = phrase;
        Q_EMIT changed();
    }
}

void DashboardSettingsAccountModel::presentDeleteConfirmation() {
    if (!isAuthenticated_) {
        return;
    }
    // The phrase has to be typed anew each time the confirmation opens, and the message of an
    // earlier failure is gone.
    deleteConfirmationPhrase_.clear();
    deletePhase_ = {};
    showsDeleteConfirmation_ = true;
    Q_EMIT changed();
}

void DashboardSettingsAccountModel::dismissDeleteConfirmation() {
    // The confirmation stays open during the deletion, so that its result can still be shown
    // there.
    if (deletePhase_.kind == DashboardSettingsDeletePhase::Kind::deleting) {
        return;
    }
    showsDeleteConfirmation_ = false;
    deleteConfirmationPhrase_.clear();
    deletePhase_ = {};
    Q_EMIT changed();
}

void DashboardSettingsAccountModel::deleteAccount(std::function<void()> onDeleted) {
    // The phrase is checked again here, so the deletion does not depend on the caller having asked
    // canDelete first.
    if (!isAuthenticated_ || !canDelete() || deleteTask_ || !actions_.deleteAccount) {
        return;
    }
    auto task = std::make_shared<std::stop_source>();
    deleteTask_ = task;
    deletePhase_ = {DashboardSettingsDeletePhase::Kind::deleting, {}};
    Q_EMIT changed();
    actions_.deleteAccount(
        task->get_token(), [this, task, onDeleted](support::Outcome<void> outcome) {
            if (deleteTask_ == task) {
                deleteTask_.reset();
            }
            if (outcome.succeeded()) {
                // When a stop was requested, a success that still arrives leaves the phase as it
                // is and does not call onDeleted.
                if (task->stop_requested()) {
                    return;
                }
                // The confirmation is closed and announced before onDeleted runs, so the callback
                // finds the deletion already settled here. An empty callback is allowed.
                deletePhase_ = {};
                showsDeleteConfirmation_ = false;
                Q_EMIT changed();
                if (onDeleted) {
                    onDeleted();
                }
            } else if (support::isCancellation<AccountFailure>(outcome.failure())) {
                // The confirmation stays open with its phrase, as it does after a failure, so the
                // deletion can be started again without retyping.
                deletePhase_ = {};
                Q_EMIT changed();
            } else {
                deletePhase_ = {DashboardSettingsDeletePhase::Kind::failed,
                                failureText(outcome.failure())};
                Q_EMIT changed();
            }
        });
}

}  // namespace mirel::account
