#pragma once

#include <QImage>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Account/Models/DashboardAccountModel.h"

namespace mirel::account {

enum class DashboardSettingsConnectionKind { email, wechat };

struct DashboardSettingsProfilePhase {
    enum class Kind { idle, saving, saved, failed };
    Kind kind = Kind::idle;
    std::string message;  // for `failed`
    friend bool operator==(const DashboardSettingsProfilePhase&,
                           const DashboardSettingsProfilePhase&) = default;
};

struct DashboardSettingsConnectionPhase {
    enum class Kind {
        idle,
        sendingEmailCode,
        awaitingEmailCode,
        bindingEmail,
        bindingWechat,
        unbinding,
        failed
    };
    Kind kind = Kind::idle;
    DashboardSettingsConnectionKind unbindingKind = DashboardSettingsConnectionKind::email;
    std::string message;  // for `failed`
    friend bool operator==(const DashboardSettingsConnectionPhase&,
                           const DashboardSettingsConnectionPhase&) = default;
    bool isBusy() const {
        return kind == Kind::sendingEmailCode || kind == Kind::bindingEmail ||
               kind == Kind::bindingWechat || kind == Kind::unbinding;
    }
};

struct DashboardSettingsDeletePhase {
    enum class Kind { idle, deleting, failed };
    Kind kind = Kind::idle;
    std::string message;  // for `failed`
    friend bool operator==(const DashboardSettingsDeletePhase&,
                           const DashboardSettingsDeletePhase&) = default;
};

struct DashboardSettingsEmailBindingChallenge {
    std::string email;
    std::optional<AccountTime> expiresAt;
    std::optional<AccountTime> resendAvailableAt;
    friend bool operator==(const DashboardSettingsEmailBindingChallenge&,
                           const DashboardSettingsEmailBindingChallenge&) = default;
};

struct DashboardSettingsConnectionAlert {
    std::uint64_t id = 0;
    std::string title;
    std::string message;
    friend bool operator==(const DashboardSettingsConnectionAlert&,
                           const DashboardSettingsConnectionAlert&) = default;
};

// The account actions the settings run, as the dashboard hands them over (normally the account
// model's awaited actions; see `of`).
struct DashboardSettingsAccountActions {
    template <typename Value>
    using Completion = DashboardAccountModel::Completion<Value>;
    std::function<void(const std::string&, const std::optional<AccountAvatarUpload>&,
                       std::stop_token, Completion<AccountUser>)>
        saveProfile;
    std::function<void(const std::string&, std::stop_token,
                       Completion<SendAccountBindingEmailCodeResult>)>
        sendBindingEmailCode;
    std::function<void(const std::string&, const std::string&, std::stop_token,
                       Completion<AccountUser>)>
        bindEmail;
    std::function<void(DashboardAccountModel::OpenWechatAuthorization, std::stop_token,
                       Completion<AccountUser>)>
        bindWechat;
    std::function<void(std::stop_token, Completion<AccountUser>)> unbindEmail;
    std::function<void(std::stop_token, Completion<AccountUser>)> unbindWechat;
    std::function<std::string()> copyAccountID;  // throws AccountIDCopyFailure
    std::function<void(std::stop_token, Completion<void>)> deleteAccount;

    static DashboardSettingsAccountActions of(DashboardAccountModel& model);
};

// The account side of the settings (main thread): the profile draft with its validation and
// save, the avatar import, and the sign-in methods (bind an e-mail with a code, bind WeChat,
// remove either after a confirmation, copy the user ID). It turns each action's outcome into its
// phase, a toast request or an alert. Texts follow `isEnglish`.
class DashboardSettingsAccountModel : public QObject {
    Q_OBJECT

public:
    explicit DashboardSettingsAccountModel(DashboardSettingsAccountActions actions,
                                           QObject* parent = nullptr);
    ~DashboardSettingsAccountModel() override;

    bool isEnglish() const { return isEnglish_; }
    void setEnglish(bool english);

    // Copies the signed-in account in (or clears everything account-bound for none).
    void synchronizeAccount(const std::optional<AccountUser>& user, const QImage& avatarImage);

    bool isAuthenticated() const { return isAuthenticated_; }
    const std::string& email() const { return email_; }
    const std::optional<std::string>& boundEmail() const { return boundEmail_; }
    bool isWechatBound() const { return isWechatBound_; }
    const std::string& committedDisplayName() const { return committedDisplayName_; }
    const std::string& draftDisplayName() const { return draftDisplayName_; }
    void setDraftDisplayName(const std::string& name);  // also marks the profile edited
    // The saved name (an unsaved draft never shows as the name), else the e-mail address.
    std::string visibleDisplayName() const;
    const QImage& avatarImage() const;  // the draft avatar, else the committed one
    const DashboardSettingsProfilePhase& profilePhase() const { return profilePhase_; }
    bool profileIsDirty() const;
    std::optional<std::string> displayNameValidationMessage() const;

    const DashboardSettingsConnectionPhase& connectionPhase() const { return connectionPhase_; }
    const std::optional<DashboardSettingsConnectionAlert>& connectionAlert() const {
        return connectionAlert_;
    }
    void dismissConnectionAlert();
    std::optional<DashboardSettingsConnectionKind> pendingConnectionRemoval() const {
        return pendingConnectionRemoval_;
    }
    void setPendingConnectionRemoval(std::optional<DashboardSettingsConnectionKind> kind);
    bool showsEmailBinding() const { return showsEmailBinding_; }
    const std::string& bindingEmail() const { return bindingEmail_; }
    void setBindingEmail(const std::string& email);
    const std::string& bindingEmailCode() const { return bindingEmailCode_; }
    void setBindingEmailCode(const std::string& code);
    const std::optional<DashboardSettingsEmailBindingChallenge>& emailBindingChallenge() const {
        return emailBindingChallenge_;
    }
    bool isCopyingAccountID() const { return isCopyingAccountID_; }

    // Profile.
    void markProfileEdited();
    void importAvatar(const std::filesystem::path& file);
    void saveProfile();
    void cancelProfileChanges();
    // The toast of a save ended (hidden or dismissed): a saved profile goes back to idle.
    void toastEnded();

    // Sign-in methods.
    void presentEmailBinding();
    void dismissEmailBinding();
    void sendBindingEmailCode();
    void bindEmail();
    void bindWechat(DashboardAccountModel::OpenWechatAuthorization openAuthorization);
    void confirmConnectionRemoval(DashboardSettingsConnectionKind kind);
    void cancelConnectionRemoval();
    void cancelConnectionWork();
    void copyAccountID();
    void cancelAccountIDCopy();

    // Account deletion after the typed confirmation word ("DELETE" / "注销").
    bool showsDeleteConfirmation() const { return showsDeleteConfirmation_; }
    const std::string& deleteConfirmationPhrase() const { return deleteConfirmationPhrase_; }
    void setDeleteConfirmationPhrase(const std::string& phrase);
    const DashboardSettingsDeletePhase& deletePhase() const { return deletePhase_; }
    std::string expectedDeletePhrase() const;
    bool canDelete() const;
    void presentDeleteConfirmation();
    void dismissDeleteConfirmation();
    void deleteAccount(std::function<void()> onDeleted);

    // "Email"/"WeChat" or "邮箱"/"微信".
    std::string connectionLabel(DashboardSettingsConnectionKind kind) const;

Q_SIGNALS:
    void changed();
    // The settings window shows it (a detail may be empty).
    void toastRequested(const QString& message, const QString& detail);

private:
    // The text of a string-table key in the language the model shows.
    std::string text(const char* key) const;
    void applyAuthoritativeProfile(const AccountUser& user);
    void setProfilePhase(DashboardSettingsProfilePhase phase);
    void setConnectionPhase(DashboardSettingsConnectionPhase phase);
    void showAlert(std::string title, std::string message);
    std::shared_ptr<std::stop_source> startConnectionTask();
    bool connectionTaskIsCurrent(const std::shared_ptr<std::stop_source>& task) const;
    void endConnectionTask(const std::shared_ptr<std::stop_source>& task);

    DashboardSettingsAccountActions actions_;
    // Counts avatar imports: a prepared picture is taken only while its count is the newest.
    std::uint64_t avatarImport_ = 0;
    bool isEnglish_ = true;
    bool isAuthenticated_ = false;
    std::string email_;
    std::optional<std::string> boundEmail_;
    bool isWechatBound_ = false;
    std::string committedDisplayName_;
    std::string draftDisplayName_;
    QImage committedAvatarImage_;
    QImage draftAvatarImage_;
    std::optional<AccountAvatarUpload> draftAvatarUpload_;
    std::optional<std::string> remoteAvatarURL_;
    DashboardSettingsProfilePhase profilePhase_;
    bool profileSaveAttempted_ = false;
    std::shared_ptr<std::stop_source> profileTask_;

    DashboardSettingsConnectionPhase connectionPhase_;
    std::optional<DashboardSettingsConnectionAlert> connectionAlert_;
    std::uint64_t nextAlertID_ = 1;
    std::optional<DashboardSettingsConnectionKind> pendingConnectionRemoval_;
    bool showsEmailBinding_ = false;
    std::string bindingEmail_;
    std::string bindingEmailCode_;
    std::optional<DashboardSettingsEmailBindingChallenge> emailBindingChallenge_;
    std::shared_ptr<std::stop_source> connectionTask_;
    bool isCopyingAccountID_ = false;

    bool showsDeleteConfirmation_ = false;
    std::string deleteConfirmationPhrase_;
    DashboardSettingsDeletePhase deletePhase_;
    std::shared_ptr<std::stop_source> deleteTask_;
};

}  // namespace mirel::account
