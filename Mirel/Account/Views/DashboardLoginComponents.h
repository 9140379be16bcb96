#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <QWidget>
#include <chrono>
#include <string_view>

class QTimer;
class QVariantAnimation;

namespace mirel::account {

// The login card is laid out at its design size, 480 × 620 points, and shown at 0.8 of it
// (384 × 496): every length and text size of the card and its parts is scaled by this.
inline constexpr qreal kLoginCardScale = 0.8;
inline int loginCardLength(qreal designPoints) {
    return qRound(designPoints * kLoginCardScale);
}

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

// The agreement's round tick box: an 18-point circle, filled blue with a white tick while
// accepted, outlined grey while not; only the circle takes clicks. Assistive technology reads
// "Selected" / "Not selected" as its value.
class DashboardLoginAgreementTick final : public QCheckBox {
public:
    explicit DashboardLoginAgreementTick(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {loginCardLength(18), loginCardLength(18)}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
};

// The sheet's primary button: while pressed it is drawn at opacity 0.88 and scale 0.99 about its
// centre, easing out over 0.16 s each way (also with reduced motion). Colours and hover
// feedback come from the style sheet.
class DashboardLoginPrimaryButton final : public QPushButton {
public:
    explicit DashboardLoginPrimaryButton(QWidget* parent = nullptr);
    double pressOpacity() const { return 1.0 - 0.12 * pressProgress_; }
    double pressScale() const { return 1.0 - 0.01 * pressProgress_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animatePress(bool pressed);

    QVariantAnimation* press_;
    double pressProgress_ = 0.0;  // 0 at rest, 1 fully pressed
};

// The verifying spinner: an open circle turning clockwise once every 1.5 s, its angle taken from
// the clock so that every spinner turns in step. It redraws only while shown.
class DashboardLoginSpinner final : public QWidget {
public:
    explicit DashboardLoginSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {loginCardLength(18), loginCardLength(18)}; }
    void setColor(const QColor& color);
    // The angle, in degrees clockwise, at a moment.
    static double angleAt(std::chrono::system_clock::time_point moment);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* frames_;
    QColor color_;
};

}  // namespace mirel::account
