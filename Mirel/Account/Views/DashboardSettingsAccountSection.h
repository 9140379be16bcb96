#pragma once

#include <QWidget>
#include <vector>

#include <functional>
#include <optional>

#include "Mirel/Account/Models/DashboardAccountModel.h"

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace mirel::account {

class DashboardEmailBindingSheet;
class DashboardSettingsAccountModel;
class DashboardWechatBindingSheet;

// The block at the top of the settings overview: a sign-in card for a guest, else the account
// card (profile row that unfolds the profile editor, user ID copy). The editor changes the
// avatar and the display name and lists the sign-in methods with their bind and unbind buttons.
// It shows the settings account model and forwards every action to it; it owns only whether the
// editor is unfolded and which WeChat binding challenge is shown.
class DashboardSettingsAccountSection : public QWidget {
    Q_OBJECT

public:
    // `openLogin` asks the dashboard for the login sheet (the account model's presentAccount).
    DashboardSettingsAccountSection(DashboardSettingsAccountModel& model,
                                    std::function<void()> openLogin, QWidget* parent = nullptr);
    ~DashboardSettingsAccountSection() override;

    bool isEditing() const { return isEditing_; }
    void setEditing(bool editing);
    // Whether Save may be pressed, and the titles and states of the two method buttons (an empty
    // title: no button).
    bool canSave() const;
    QString emailActionTitle() const;
    bool emailActionEnabled() const;
    QString wechatActionTitle() const;
    bool wechatActionEnabled() const;
    // The authorization callback handed to the WeChat binding: shows the binding sheet.
    void presentWechatBinding(const DashboardWechatLoginChallenge& challenge);

    // For tests and the screenshot tool.
    QPushButton* loginCard() const { return loginCard_; }
    QPushButton* profileButton() const { return profileButton_; }
    QPushButton* copyButton() const { return copyButton_; }
    QWidget* editor() const { return editor_; }
    QWidget* editorDivider() const { return divider_; }
    // How far the editor has unfolded: 0 folded, 1 fully shown.
    qreal editorRevealed() const { return editorRevealed_; }
    QLineEdit* nameField() const { return nameField_; }
    QLabel* errorLine() const { return errorLine_; }
    QPushButton* emailAction() const { return emailAction_; }
    QPushButton* wechatAction() const { return wechatAction_; }
    QLabel* statusLine() const { return statusLine_; }
    QLabel* statusIcon() const { return statusIcon_; }
    QWidget* statusSpinner() const { return statusSpinner_; }
    QPushButton* saveButton() const { return saveButton_; }
    DashboardEmailBindingSheet* emailBindingSheet() const { return emailSheet_; }
    DashboardWechatBindingSheet* wechatBindingSheet() const { return wechatSheet_; }
    QMessageBox* removalConfirmation() const { return removalBox_; }
    QMessageBox* alertBox() const { return alertBox_; }

private:
    // Fills `button` (80 high) with an avatar beside a title over a detail, then a chevron,
    // which it returns.
    QLabel* addIdentityRow(QPushButton* button, int rightMargin, QLabel*& title, QLabel*& detail);
    void refresh();
    void refreshPresentations();
    void emailActionClicked();
    void wechatActionClicked();
    void chooseAvatar();
    void animateEditor(bool unfolding);
    void setEditorReveal(qreal revealed);

    DashboardSettingsAccountModel& model_;
    std::function<void()> openLogin_;
    bool isEditing_ = false;
    std::optional<DashboardWechatLoginChallenge> wechatBinding_;

    QPushButton* loginCard_ = nullptr;
    QLabel* loginTitle_ = nullptr;
    QLabel* loginDetail_ = nullptr;
    QWidget* accountCard_ = nullptr;
    QPushButton* profileButton_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLabel* emailLabel_ = nullptr;
    QLabel* chevron_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QWidget* divider_ = nullptr;
    // The editor's picture and its two sign-in method rows (e-mail, then WeChat).
    QWidget* editorAvatar_ = nullptr;
    std::vector<QWidget*> methodRows_;
    QWidget* editor_ = nullptr;
    QVariantAnimation* editorReveal_ = nullptr;
    QGraphicsOpacityEffect* editorOpacity_ = nullptr;
    qreal editorRevealed_ = 0;
    QLabel* pictureTitle_ = nullptr;
    QLabel* pictureHint_ = nullptr;
    QPushButton* changeButton_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QLabel* methodsTitle_ = nullptr;
    QLabel* emailRowTitle_ = nullptr;
    QLabel* emailBadge_ = nullptr;
    QPushButton* emailAction_ = nullptr;
    QLabel* wechatRowTitle_ = nullptr;
    QLabel* wechatBadge_ = nullptr;
    QPushButton* wechatAction_ = nullptr;
    QWidget* statusRow_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QWidget* statusSpinner_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    std::vector<QWidget*> avatars_;

    DashboardEmailBindingSheet* emailSheet_ = nullptr;
    DashboardWechatBindingSheet* wechatSheet_ = nullptr;
    QMessageBox* removalBox_ = nullptr;
    QMessageBox* alertBox_ = nullptr;
    std::uint64_t shownAlertID_ = 0;
};

}  // namespace mirel::account
