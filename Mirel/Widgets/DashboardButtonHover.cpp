/*
 * Gives dashboard buttons their hover tint, press feedback and rounded click area by attaching
 * helper objects to a stock control instead of subclassing it. Hover runs from an event filter
 * into an eased progress between 0 and 1, and the overlay asks the modifier for the resulting tint
 * when it repaints. A press runs from the button's signals through a second animation into a
 * graphics effect, which is removed again at rest. The helpers are children of the control, and
 * lookups by type or object name keep a repeated call from attaching a second set.
 */
#include "Mirel/Widgets/DashboardButtonHover.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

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
            // setAlphaF replaces the alpha of the palette colour, so the tint strength is the one
            // given here whatever the palette holds.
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
// that lets every mouse event through to the control. Assistive technologies do not see it: the
// control itself is the element.
class DashboardButtonHoverOverlay final : public QWidget {
public:
    DashboardButtonHoverOverlay(QWidget& control, const DashboardButtonHoverModifier& modifier,
                                qreal cornerRadius)
        : QWidget(&control), modifier_(modifier), cornerRadius_(cornerRadius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        markAccessibleHidden(this);
        setGeometry(control.rect());
        // A child added to a control that is already visible stays hidden until it is shown
        // explicitly.
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The tint is computed at paint time, so a change of tone, activity or enabled state needs
        // no more than an update() of the overlay.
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
    // Borrowed from the modifier that creates the overlay; both are children of the same control.
    const DashboardButtonHoverModifier& modifier_;
    qreal cornerRadius_;
};

namespace {
constexpr int kHoverMilliseconds = 120;
constexpr int kPressMilliseconds = 100;
// Names both the press animation and the feedback effect. They do not collide: the animation is
// found among the button's children by type, the effect through graphicsEffect().
const char* const kPressAnimationName = "mirel.dashboard.pressDim";
const char* const kHitAreaName = "mirel.dashboard.hitArea";

// The press feedback of a dashboard button: the button and its children drawn at an opacity and
// scaled about the button's centre.
class DashboardPressFeedbackEffect final : public QGraphicsEffect {
public:
    explicit DashboardPressFeedbackEffect(QObject* parent) : QGraphicsEffect(parent) {
        // The name marks the effect as this file's own; pressFeedbackEffect and
        // pressFeedbackEffectOf check it before they static_cast.
        setObjectName(QString::fromLatin1(kPressAnimationName));
    }

    qreal opacity() const { return opacity_; }
    qreal scale() const { return scale_; }
    void setFeedback(qreal opacity, qreal scale) {
        if (opacity_ != opacity || scale_ != scale) {
            opacity_ = opacity;
            scale_ = scale;
            update();
        }
    }

protected:
    // Draws the button from a pixmap of it and its children, so overlapping parts fade as one
    // picture and do not show through each other. `offset` receives the place where that pixmap
    // belongs.
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        if (pixmap.isNull()) {
            return;
        }
        painter->save();
        // Multiplies with the opacity already on the painter, so an outer fade is kept.
        painter->setOpacity(painter->opacity() * opacity_);
        if (scale_ != 1) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
            // Moving the centre to the origin and back keeps it fixed: at scale 0.96 a 100 pixel
            // wide button runs from 2 to 98.
            painter->translate(centre);
            painter->scale(scale_, scale_);
            painter->translate(-centre);
        }
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal opacity_ = 1;
    qreal scale_ = 1;
};

// Keeps presses of a button inside the rounded rectangle of its radius. A press in a corner is
// left unaccepted, so it goes on to the widget beneath; a move or release in a corner reaches the
// button as one off its edge, so a drag there lets the button go and a release there clicks
// nothing.
class DashboardRoundedHitArea final : public QObject {
public:
    DashboardRoundedHitArea(QAbstractButton& button, qreal cornerRadius)
        : QObject(&button), button_(button), cornerRadius_(cornerRadius) {
        setObjectName(QString::fromLatin1(kHitAreaName));
        button.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &button_) {
            return false;
        }
        // Just these four mouse events are filtered; keyboard activation reaches the button
        // untouched.
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
            return false;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF position = mouse->position();
        const QRectF bounds(button_.rect());
        // Positions outside the whole rect pass through, since the button handles those itself.
        // This also ends the recursion: the event sent below comes through this filter again at
        // (-1, -1) and is let go here.
        if (!bounds.contains(position) || insideRoundedRect(bounds, position)) {
            return false;
        }
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            // Both steps are needed: returning true keeps the press from the button, and ignoring
            // the event lets Qt offer it to the parent.
            mouse->ignore();
            return true;
        }
        // The button must still hear of the move or release, or it would stay down after a drag
        // into a corner. It gets a copy placed just off its top left edge, with local, window and
        // global positions that agree.
        const QPointF outside(-1, -1);
        QMouseEvent offEdge(type, outside, button_.mapTo(button_.window(), outside),
                            button_.mapToGlobal(outside), mouse->button(), mouse->buttons(),
                            mouse->modifiers(), mouse->pointingDevice());
        QCoreApplication::sendEvent(&button_, &offEdge);
        mouse->setAccepted(offEdge.isAccepted());
        return true;
    }

private:
    bool insideRoundedRect(const QRectF& bounds, const QPointF& position) const {
        // With radius 8, the point (1, 1) lies about 9.9 from the corner's arc centre at (8, 8)
        // and is outside; (3, 3) lies about 7.1 away and is inside.
        QPainterPath shape;
        shape.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
        return shape.contains(position);
    }

    QAbstractButton& button_;
    qreal cornerRadius_;
};

}  // namespace

DashboardButtonHoverModifier::DashboardButtonHoverModifier(QWidget& control, qreal cornerRadius,
                                                           DashboardButtonHoverTone tone)
    : QObject(&control), control_(control), tone_(tone) {
    // The animation comes before the overlay, whose painting reads it through currentTint. The
    // filter is installed last, because its handlers use both.
    progress_ = new InteractionAnimation(0, kHoverMilliseconds, Motion::easeOut(), this);
    overlay_ = new DashboardButtonHoverOverlay(control, *this, cornerRadius);
    connect(progress_, &InteractionAnimation::valueChanged, overlay_,
            qOverload<>(&QWidget::update));
    control.installEventFilter(this);
    // A pointer already resting on the control sends no new Enter event, so the starting state is
    // asked for.
    setHovering(control.underMouse());
}

DashboardButtonHoverModifier* DashboardButtonHoverModifier::apply(QWidget& control,
                                                                  qreal cornerRadius,
                                                                  DashboardButtonHoverTone tone) {
    // An earlier modifier wins: the radius and tone passed now are ignored. Use setTone to change
    // the tone afterwards.
    if (DashboardButtonHoverModifier* existing = of(control)) {
        return existing;
    }
    return new DashboardButtonHoverModifier(control, cornerRadius, tone);
}

DashboardButtonHoverModifier* DashboardButtonHoverModifier::of(const QWidget& control) {
    return control.findChild<DashboardButtonHoverModifier*>(QString(), Qt::FindDirectChildrenOnly);
}

// Scales the full tint by the progress: halfway through, the standard tone's 0.055 becomes 0.0275.
// The enabled and active checks stand outside the easing, so disabling or deactivating removes the
// tint at once.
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

// A disabled control never counts as hovered. Unchanged states return early, so repeated events do
// not restart the easing; a real change retargets the same animation.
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
            // A hidden control counts as left, so the hover state does not outlast its showing.
            case QEvent::Hide:
                setHovering(false);
                break;
            case QEvent::EnabledChange:
                // Enabling a control beneath a resting pointer brings no Enter event, so the
                // pointer is checked again. The update is needed even if the hover state stays the
                // same, because currentTint depends on isEnabled.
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
    // The events are observed, not consumed, so the control still handles them all.
    return QObject::eventFilter(watched, event);
}

// Each step looks for its earlier result on the button, so a repeated call stacks no second
// overlay, filter or animation.
void applyDashboardPlainButtonStyle(QAbstractButton& button, qreal cornerRadius,
                                    DashboardButtonHoverTone tone, DashboardButtonHitArea hitArea) {
    DashboardButtonHoverModifier::apply(button, cornerRadius, tone);
    if (hitArea == DashboardButtonHitArea::roundedRect) {
        acceptClicksInsideRoundedRect(button, cornerRadius);
    }
    dimWhilePressed(button, kDashboardPlainButtonPressedOpacity, kPressMilliseconds);
}

void acceptClicksInsideRoundedRect(QAbstractButton& button, qreal cornerRadius) {
    // The helper class declares no Q_OBJECT, so findChild cannot tell it from other QObjects by
    // type. The object name is what identifies it and must not be given to another direct child.
    // An existing hit area keeps its first radius.
    if (button.findChild<DashboardRoundedHitArea*>(QString::fromLatin1(kHitAreaName),
                                                   Qt::FindDirectChildrenOnly) == nullptr) {
        new DashboardRoundedHitArea(button, cornerRadius);
    }
}

namespace {

// The press feedback effect on `button`: its own, made when the button has no effect, or null
// while another effect (a disabled look, a blur) holds the button.
DashboardPressFeedbackEffect* pressFeedbackEffect(QAbstractButton& button, bool create) {
    QGraphicsEffect* current = button.graphicsEffect();
    if (current != nullptr) {
        return current->objectName() == QLatin1String(kPressAnimationName)
                   ? static_cast<DashboardPressFeedbackEffect*>(current)
                   : nullptr;
    }
    if (!create) {
        return nullptr;
    }
    auto* effect = new DashboardPressFeedbackEffect(&button);
    button.setGraphicsEffect(effect);
    return effect;
}

const DashboardPressFeedbackEffect* pressFeedbackEffectOf(const QAbstractButton& button) {
    const QGraphicsEffect* effect = button.graphicsEffect();
    return effect != nullptr && effect->objectName() == QLatin1String(kPressAnimationName)
               ? static_cast<const DashboardPressFeedbackEffect*>(effect)
               : nullptr;
}

}  // namespace

void dimWhilePressed(QAbstractButton& button, qreal opacity, int milliseconds, qreal scale) {
    // A button takes one press animation; later calls leave the first opacity, duration and scale
    // in force.
    if (button.findChild<InteractionAnimation*>(QString::fromLatin1(kPressAnimationName),
                                                Qt::FindDirectChildrenOnly)) {
        return;
    }
    // 0 at rest, 1 fully pressed; the opacity and the scale follow it along the same eased path.
    auto* press = new InteractionAnimation(0, milliseconds, Motion::easeOut(), &button);
    press->setObjectName(QString::fromLatin1(kPressAnimationName));
    press->setKeepsMotionWhenReduced(true);
    QAbstractButton* target = &button;
    QObject::connect(
        press, &InteractionAnimation::valueChanged, &button,
        [target, opacity, scale](qreal progress) {
            // At rest the effect goes, so the button draws as usual, without an
            // off-screen pass.
            if (progress <= 0) {
                if (pressFeedbackEffect(*target, false) != nullptr) {
                    // Setting null deletes the effect, so no pointer to it may be kept across
                    // animation steps; each step fetches it anew.
                    target->setGraphicsEffect(nullptr);
                }
            } else if (DashboardPressFeedbackEffect* effect = pressFeedbackEffect(*target, true)) {
                // Runs from 1 at rest to the given values at full press: with opacity 0.82,
                // progress 0.5 draws at 0.91. A scale of 1 stays 1 throughout.
                effect->setFeedback(1 - progress * (1 - opacity), 1 - progress * (1 - scale));
            }
        });
    // QAbstractButton also emits these signals when a held drag leaves or re-enters it, so the
    // feedback follows the drag, including the off-edge moves sent by the rounded hit area.
    QObject::connect(&button, &QAbstractButton::pressed, press, [press] { press->animateTo(1); });
    QObject::connect(&button, &QAbstractButton::released, press, [press] { press->animateTo(0); });
}

// Reads the live effect, so the value is partway during easing and 1 while a foreign effect holds
// the button.
qreal pressedOpacityOf(const QAbstractButton& button) {
    const DashboardPressFeedbackEffect* effect = pressFeedbackEffectOf(button);
    return effect != nullptr ? effect->opacity() : 1.0;
}

qreal pressedScaleOf(const QAbstractButton& button) {
    const DashboardPressFeedbackEffect* effect = pressFeedbackEffectOf(button);
    return effect != nullptr ? effect->scale() : 1.0;
}

}  // namespace mirel::widgets
