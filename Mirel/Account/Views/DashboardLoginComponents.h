#pragma once

#include <QWidget>
#include <string_view>

namespace mirel::account {

// The step of the e-mail sign-in, as the login sheet works it out.
enum class DashboardLoginPhase {
    requestCode,
    editingEmail,
    codeSent,
    enteringCode,
    verifying,
    invalid,
    expired
};
// The string keys of the phase's subtitle and footer note.
std::string_view loginPhaseSubtitleKey(DashboardLoginPhase phase);
std::string_view loginPhaseNoteKey(DashboardLoginPhase phase);

// The six-box display of the verification code: box i shows the code's i-th character or a
// dash; the box the next digit fills is outlined while the code input has focus. An incorrect
// code turns every box red, an expired one grey. It takes no input of its own.
class DashboardLoginCodeField final : public QWidget {
public:
    explicit DashboardLoginCodeField(QWidget* parent = nullptr);
    void setState(const QString& code, DashboardLoginPhase phase, bool isFocused);
    // The box the next digit fills, or -1.
    int activeBox() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString code_;
    DashboardLoginPhase phase_ = DashboardLoginPhase::codeSent;
    bool isFocused_ = false;
};

}  // namespace mirel::account
