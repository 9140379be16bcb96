/*
 * Supplies the login card's parts: the text keys for each login phase and the hand-painted code
 * boxes, agreement tick, primary button and spinner. The code field only displays what setState()
 * hands it and repaints on a change. The button and the spinner are animated by timers that
 * request repaints, and their paint methods compute the picture from the current progress or clock
 * time. Sizes are multiplied by the card's scale, so the numbers in the code are unscaled lengths.
 */
#include "Mirel/Account/Views/DashboardLoginComponents.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::account {

using widgets::Palette;

// There is no default case, so a compiler can warn when a new phase lacks a key. A value outside
// the enumerators gives an empty view. The views point at string literals and stay valid for the
// whole run.
std::string_view loginPhaseSubtitleKey(DashboardLoginPhase phase) {
    switch (phase) {
        case DashboardLoginPhase::requestCode:
            return "account.login.subtitle.requestCode";
        case DashboardLoginPhase::editingEmail:
            return "account.login.subtitle.editingEmail";
        case DashboardLoginPhase::codeSent:
            return "account.login.subtitle.codeSent";
        case DashboardLoginPhase::enteringCode:
            return "account.login.subtitle.enteringCode";
        case DashboardLoginPhase::verifying:
            return "account.login.subtitle.verifying";
        case DashboardLoginPhase::invalid:
            return "account.login.subtitle.invalid";
        case DashboardLoginPhase::expired:
            return "account.login.subtitle.expired";
    }
    return {};
}

// Covers the same phases as loginPhaseSubtitleKey(); a new phase needs an entry in both.
std::string_view loginPhaseNoteKey(DashboardLoginPhase phase) {
    switch (phase) {
        case DashboardLoginPhase::requestCode:
            return "account.login.note.requestCode";
        case DashboardLoginPhase::editingEmail:
            return "account.login.note.editingEmail";
        case DashboardLoginPhase::codeSent:
            return "account.login.note.codeSent";
        case DashboardLoginPhase::enteringCode:
            return "account.login.note.enteringCode";
        case DashboardLoginPhase::verifying:
            return "account.login.note.verifying";
        case DashboardLoginPhase::invalid:
            return "account.login.note.invalid";
        case DashboardLoginPhase::expired:
            return "account.login.note.expired";
    }
    return {};
}

DashboardLoginCodeField::DashboardLoginCodeField(QWidget* parent) : QWidget(parent) {
    setFixedHeight(loginCardLength(52));
    // The boxes take no input themselves; clicks pass to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize DashboardLoginCodeField::sizeHint() const {
    // Six boxes of 52 and five gaps of 10 make 362 before scaling.
    return {loginCardLength(6 * 52 + 5 * 10), loginCardLength(52)};
}

void DashboardLoginCodeField::setState(const QString& code, DashboardLoginPhase phase,
                                       bool isFocused) {
    // Callers may repeat the same state freely, as it causes no repaint.
    if (code_ == code && phase_ == phase && isFocused_ == isFocused) {
        return;
    }
    code_ = code;
    phase_ = phase;
    isFocused_ = isFocused;
    update();
}

// The box that takes the next character is the one after those filled: with "123" typed it is
// index 3, the fourth box. The result is -1 with six characters, without focus or in another
// phase, and then no box is emphasised.
int DashboardLoginCodeField::activeBox() const {
    if (isFocused_ && phase_ == DashboardLoginPhase::enteringCode && code_.size() <= 5) {
        return static_cast<int>(code_.size());
    }
    return -1;
}

void DashboardLoginCodeField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(widgets::DashboardTypography::font(16 * kLoginCardScale, QFont::Medium));
    const bool invalid = phase_ == DashboardLoginPhase::invalid;
    const bool expired = phase_ == DashboardLoginPhase::expired;
    const qreal spacing = 10 * kLoginCardScale;
    // Inverts the sum in sizeHint(): unscaled, (362 - 50) / 6 gives 52. At another width the boxes
    // stretch or shrink while the gaps stay.
    const qreal boxWidth = (width() - 5 * spacing) / 6;
    const int active = activeBox();
    for (int index = 0; index < 6; ++index) {
        const bool filled = index < code_.size();
        const bool isActive = index == active;
        const qreal lineWidth = isActive ? 2 : 1;
        const QRectF box(index * (boxWidth + spacing), 0, boxWidth, height());
        // A pen is centred on its path, so insetting by half its width keeps the border inside the
        // box; the 2-wide active border is inset by 1.
        const QRectF inner =
            box.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
        QPainterPath path;
        path.addRoundedRect(inner, 10 * kLoginCardScale, 10 * kLoginCardScale);
        painter.fillPath(path, invalid   ? Palette::dashboardDangerSoft()
                               : expired ? Palette::dashboardHighlight()
                                         : QColor(Qt::white));
        const QColor border = invalid    ? Palette::dashboardDanger()
                              : isActive ? Palette::dashboardTextPrimary()
                                         : Palette::dashboardBorder();
        painter.setPen(QPen(border, lineWidth));
        painter.drawPath(path);
        QColor text;
        if (filled) {
            text = invalid   ? Palette::dashboardDanger()
                   : expired ? Palette::dashboardTextTertiary()
                             : Palette::dashboardTextPrimary();
        } else {
            text = expired   ? Palette::dashboardTextTertiary()
                   : invalid ? Palette::dashboardDanger()
                             : Palette::dashboardPlaceholderText();
        }
        painter.setPen(text);
        // at() is reached only for a filled box, which keeps the index inside the code; empty
        // boxes show a dash.
        painter.drawText(box, Qt::AlignCenter,
                         filled ? QString(code_.at(index)) : QStringLiteral("\u2014"));
    }
}

DashboardLoginAgreementTick::DashboardLoginAgreementTick(QWidget* parent) : QCheckBox(parent) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    // Shared by the toggle signal and the localization tracking, so the spoken description follows
    // both the check state and the language.
    const auto describe = [this] {
        setAccessibleDescription(widgets::localized(isChecked()
                                                        ? "account.login.agreementSelected"
                                                        : "account.login.agreementNotSelected"));
    };
    connect(this, &QCheckBox::toggled, this, describe);
    widgets::Localization::shared().track(this, describe);
}

// Limits clicks to the circle. In a 20-wide tick the point (1, 1) lies about 12.7 from the centre,
// beyond the radius of 10, and is ignored. QRectF gives the true centre, 10, where the integer
// rectangle would give 9.
bool DashboardLoginAgreementTick::hitButton(const QPoint& position) const {
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    return std::hypot(offset.x(), offset.y()) <= width() / 2.0;
}

void DashboardLoginAgreementTick::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool accepted = isChecked();
    const QColor link = Palette::dashboardBlue();
    // The 1.5-point ring lies inside the circle.
    const QRectF circle = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setBrush(accepted ? link : QColor(Qt::transparent));
    painter.setPen(QPen(accepted ? link : Palette::dashboardTextTertiary(), 1.5));
    painter.drawEllipse(circle);
    if (accepted) {
        const qreal half = 5.5 * kLoginCardScale;
        const QRectF tick(QRectF(rect()).center() - QPointF(half, half),
                          QSizeF(2 * half, 2 * half));
        widgets::Icons::icon("checkmark", Qt::white).paint(&painter, tick.toRect());
    }
    if (hasFocus()) {
        // Without clearing the brush, the focus ring of a checked box would be filled and cover
        // the tick.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(link, 1));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

DashboardLoginPrimaryButton::DashboardLoginPrimaryButton(QWidget* parent)
    : QPushButton(parent), press_(new QVariantAnimation(this)) {
    press_->setDuration(160);
    press_->setEasingCurve(widgets::Motion::easeOut());
    // Progress runs from 0 (released) to 1 (pressed), and each step repaints the button.
    connect(press_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pressProgress_ = value.toDouble();
        update();
    });
    connect(this, &QPushButton::pressed, this, [this] { animatePress(true); });
    // Qt also emits released when the held pointer is dragged off the button, so the press look is
    // undone there too.
    connect(this, &QPushButton::released, this, [this] { animatePress(false); });
}

void DashboardLoginPrimaryButton::animatePress(bool pressed) {
    const double target = pressed ? 1.0 : 0.0;
    // start() does nothing on a running animation, so the old one must be stopped first. In the
    // hidden case this also keeps it from overwriting the value set directly.
    press_->stop();
    // The press eases also while motion is reduced: it is feedback, not movement across the screen.
    if (!isVisible()) {
        pressProgress_ = target;
        update();
        return;
    }
    // Starts from where the last change left off, so a quick release turns back smoothly.
    press_->setStartValue(pressProgress_);
    press_->setEndValue(target);
    press_->start();
}

void DashboardLoginPrimaryButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Opacity and transform apply to this painter only; the button's geometry and click area do
    // not shrink with the picture.
    painter.setOpacity(pressOpacity());
    const QPointF centre = QRectF(rect()).center();
    // Moves the centre to the origin, scales and moves back, so the button shrinks around its
    // middle and not towards the top left corner.
    painter.translate(centre);
    painter.scale(pressScale(), pressScale());
    painter.translate(-centre);
    painter.drawControl(QStyle::CE_PushButton, option);
}

DashboardLoginSpinner::DashboardLoginSpinner(QWidget* parent)
    : QWidget(parent), frames_(new QTimer(this)), color_(Qt::white) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // About 60 repaints a second; at 240 degrees a second each frame turns 3.84 degrees.
    frames_->setInterval(16);
    connect(frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void DashboardLoginSpinner::setColor(const QColor& color) {
    color_ = color;
    update();
}

// The angle comes from the clock alone, so spinners painted at the same moment agree and one shown
// again needs no stored position. Two seconds after the reference date, 480 degrees wraps to 120;
// a full turn takes 1.5 seconds.
double DashboardLoginSpinner::angleAt(std::chrono::system_clock::time_point moment) {
    // Seconds since 2001-01-01 00:00:00 UTC, turning 240 degrees a second.
    constexpr double kSecondsFrom1970To2001 = 978307200.0;
    const double seconds =
        std::chrono::duration<double>(moment.time_since_epoch()).count() - kSecondsFrom1970To2001;
    return std::fmod(seconds * 240.0, 360.0);
}

void DashboardLoginSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer runs only between show and hide, so a hidden spinner causes no wakeups.
    frames_->start();
}

void DashboardLoginSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_->stop();
}

void DashboardLoginSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    painter.rotate(angleAt(std::chrono::system_clock::now()));
    // An open circle: three quarters of a ring with round ends.
    QPen pen(color_, 2 * kLoginCardScale);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal radius = 7 * kLoginCardScale;
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one
    // starts at the top and runs clockwise to nine o'clock, leaving the upper left quarter open
    // before rotation.
    painter.drawArc(QRectF(-radius, -radius, 2 * radius, 2 * radius), 90 * 16, -270 * 16);
}

}  // namespace mirel::account
