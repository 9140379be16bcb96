#include "Mirel/Widgets/DashboardButtonHover.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"

namespace mirel::widgets {

QColor dashboardButtonHoverTint(DashboardButtonHoverTone tone, bool hovering, bool enabled) {
    if (!hovering || !enabled) {
        return Qt::transparent;
    }
    QColor tint;
    switch (tone) {
        case DashboardButtonHoverTone::standard:
            tint = Qt::black;
            tint.setAlphaF(0.055f);
            break;
        case DashboardButtonHoverTone::inverted:
            tint = Qt::white;
            tint.setAlphaF(0.11f);
            break;
        case DashboardButtonHoverTone::accent:
            tint = Palette::dashboardBlue();
            tint.setAlphaF(0.10f);
            break;
        case DashboardButtonHoverTone::destructive:
            tint = Palette::dashboardDanger();
            tint.setAlphaF(0.10f);
            break;
    }
    return tint;
}

// The surface the hover tint is drawn on: a child covering the whole control, above its content,
// that lets every mouse event through to the control.
class DashboardButtonHoverOverlay final : public QWidget {
public:
    DashboardButtonHoverOverlay(QWidget& control, const DashboardButtonHoverModifier& modifier,
                                qreal cornerRadius)
        : QWidget(&control), modifier_(modifier), cornerRadius_(cornerRadius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(control.rect());
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor tint = modifier_.currentTint();
        if (tint.alpha() == 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath surface;
        surface.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.fillPath(surface, tint);
    }

private:
    const DashboardButtonHoverModifier& modifier_;
    qreal cornerRadius_;
};

namespace {
constexpr int kHoverMilliseconds = 120;
constexpr int kPressMilliseconds = 100;
const char* const kPressAnimationName = "mirel.dashboard.pressDim";
}  // namespace

DashboardButtonHoverModifier::DashboardButtonHoverModifier(QWidget& control, qreal cornerRadius,
                                                           DashboardButtonHoverTone tone)
    : QObject(&control), control_(control), tone_(tone) {
    progress_ = new InteractionAnimation(0, kHoverMilliseconds, Motion::easeOut(), this);
    overlay_ = new DashboardButtonHoverOverlay(control, *this, cornerRadius);
    connect(progress_, &InteractionAnimation::valueChanged, overlay_,
            qOverload<>(&QWidget::update));
    control.installEventFilter(this);
    setHovering(control.underMouse());
}

DashboardButtonHoverModifier* DashboardButtonHoverModifier::apply(QWidget& control,
                                                                  qreal cornerRadius,
                                                                  DashboardButtonHoverTone tone) {
    if (DashboardButtonHoverModifier* existing = of(control)) {
        return existing;
    }
    return new DashboardButtonHoverModifier(control, cornerRadius, tone);
}

DashboardButtonHoverModifier* DashboardButtonHoverModifier::of(const QWidget& control) {
    return control.findChild<DashboardButtonHoverModifier*>(QString(), Qt::FindDirectChildrenOnly);
}

QColor DashboardButtonHoverModifier::currentTint() const {
    QColor tint = dashboardButtonHoverTint(tone_, true, true);
    tint.setAlphaF(tint.alphaF() * static_cast<float>(progress_->value()));
    return control_.isEnabled() && active_ ? tint : QColor(Qt::transparent);
}

void DashboardButtonHoverModifier::setTone(DashboardButtonHoverTone tone) {
    if (tone_ != tone) {
        tone_ = tone;
        overlay_->update();
    }
}

void DashboardButtonHoverModifier::setActive(bool active) {
    if (active_ != active) {
        active_ = active;
        overlay_->update();
    }
}

void DashboardButtonHoverModifier::setHovering(bool hovering) {
    hovering = hovering && control_.isEnabled();
    if (hovering_ == hovering) {
        return;
    }
    hovering_ = hovering;
    progress_->animateTo(hovering ? 1 : 0);
}

bool DashboardButtonHoverModifier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &control_) {
        switch (event->type()) {
            case QEvent::Enter:
                setHovering(true);
                break;
            case QEvent::Leave:
            case QEvent::Hide:
                setHovering(false);
                break;
            case QEvent::EnabledChange:
                setHovering(control_.isEnabled() && control_.underMouse());
                overlay_->update();
                break;
            case QEvent::Resize:
                overlay_->setGeometry(control_.rect());
                break;
            case QEvent::ChildAdded:
                // Children added later (a label, a badge) stay below the tint.
                QTimer::singleShot(0, overlay_, [overlay = overlay_] { overlay->raise(); });
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void applyDashboardPlainButtonStyle(QAbstractButton& button, qreal cornerRadius,
                                    DashboardButtonHoverTone tone) {
    DashboardButtonHoverModifier::apply(button, cornerRadius, tone);
    dimWhilePressed(button, kDashboardPlainButtonPressedOpacity, kPressMilliseconds);
}

namespace {

// The opacity effect of the press dim on `button`: its own, made when the button has no effect,
// or null while another effect (a disabled look, a blur) holds the button.
QGraphicsOpacityEffect* pressDimEffect(QAbstractButton& button, bool create) {
    QGraphicsEffect* current = button.graphicsEffect();
    if (current != nullptr) {
        return current->objectName() == QLatin1String(kPressAnimationName)
                   ? static_cast<QGraphicsOpacityEffect*>(current)
                   : nullptr;
    }
    if (!create) {
        return nullptr;
    }
    auto* effect = new QGraphicsOpacityEffect(&button);
    effect->setObjectName(QString::fromLatin1(kPressAnimationName));
    button.setGraphicsEffect(effect);
    return effect;
}

}  // namespace

void dimWhilePressed(QAbstractButton& button, qreal opacity, int milliseconds) {
    if (button.findChild<InteractionAnimation*>(QString::fromLatin1(kPressAnimationName),
                                                Qt::FindDirectChildrenOnly)) {
        return;
    }
    auto* dim = new InteractionAnimation(1, milliseconds, Motion::easeOut(), &button);
    dim->setObjectName(QString::fromLatin1(kPressAnimationName));
    dim->setKeepsMotionWhenReduced(true);
    QAbstractButton* target = &button;
    QObject::connect(dim, &InteractionAnimation::valueChanged, &button, [target](qreal value) {
        // At rest the effect goes, so the button draws as usual, without an off-screen pass.
        if (value >= 1) {
            if (pressDimEffect(*target, false) != nullptr) {
                target->setGraphicsEffect(nullptr);
            }
        } else if (QGraphicsOpacityEffect* effect = pressDimEffect(*target, true)) {
            effect->setOpacity(value);
        }
    });
    QObject::connect(&button, &QAbstractButton::pressed, dim,
                     [dim, opacity] { dim->animateTo(opacity); });
    QObject::connect(&button, &QAbstractButton::released, dim, [dim] { dim->animateTo(1); });
}

qreal pressedOpacityOf(const QAbstractButton& button) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(button.graphicsEffect());
    return effect != nullptr && effect->objectName() == QLatin1String(kPressAnimationName)
               ? effect->opacity()
               : 1.0;
}

}  // namespace mirel::widgets
