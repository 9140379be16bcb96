/*
 * Turns pointer events into an animated hover value and paints a rounded backdrop from it.
 * WorkspaceInspectorHoverState watches its widget through an event filter, drives an animation
 * towards 1 or 0, and repaints the widget and emits changed as the value moves. The surface
 * answers that signal by rescaling itself through a graphics effect, and reads the value again
 * when it paints. The static paint function draws the same backdrop for widgets that are not
 * surfaces themselves.
 */
#include "Mirel/Widgets/WorkspaceInspectorHoverSurface.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QVBoxLayout>

#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"

namespace mirel::widgets {

// Draws a widget and its children grown about their centre, without changing the layout.
class HoverScaleEffect : public QGraphicsEffect {
public:
    explicit HoverScaleEffect(QObject* parent) : QGraphicsEffect(parent) {}

    void setScale(qreal scale) {
        if (qFuzzyCompare(scale, scale_))
            return;
        scale_ = scale;
        update();
    }

    QRectF boundingRectFor(const QRectF& rect) const override {
        // The bounds allow for the full hover scale and not the current one, so they stay the same
        // throughout the animation. Half of the growth goes to each side, plus one pixel.
        const qreal dx = rect.width() * (WorkspaceInspectorHoverSurface::kHoverScale - 1) / 2 + 1;
        const qreal dy = rect.height() * (WorkspaceInspectorHoverSurface::kHoverScale - 1) / 2 + 1;
        return rect.adjusted(-dx, -dy, dx, dy);
    }

protected:
    void draw(QPainter* painter) override {
        // At rest the source is drawn directly, without the detour through a scaled pixmap.
        if (qFuzzyCompare(scale_, 1.0)) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
        const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the origin to the centre and back keeps the centre fixed: a point 10 pixels from
        // it lands 10 * scale_ pixels away.
        painter->translate(centre);
        painter->scale(scale_, scale_);
        painter->translate(-centre);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal scale_ = 1;
};

// The state becomes a child of the widget and is deleted with it; the widget must not be null.
WorkspaceInspectorHoverState::WorkspaceInspectorHoverState(QWidget* widget)
    : QObject(widget), widget_(widget), animation_(new InteractionAnimation(0, this)) {
    widget->installEventFilter(this);
    connect(animation_, &InteractionAnimation::valueChanged, this, [this] {
        widget_->update();
        Q_EMIT changed();
    });
}

qreal WorkspaceInspectorHoverState::progress() const {
    return animation_->value();
}

void WorkspaceInspectorHoverState::pointerEntered() {
    // A disabled widget does not start to hover. If it is enabled under the pointer, the hover
    // waits for the next Enter event.
    setHovering(widget_->isEnabled());
}

void WorkspaceInspectorHoverState::pointerLeft() {
    setHovering(false);
}

void WorkspaceInspectorHoverState::setHovering(bool hovering) {
    if (hovering == isHovering_)
        return;
    isHovering_ = hovering;
    animation_->animateTo(hovering ? 1 : 0);
    // Announces the flip of isHovering() itself, apart from the signals for the animation's steps.
    Q_EMIT changed();
}

bool WorkspaceInspectorHoverState::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        // Hiding counts as leaving, so a widget hidden under the pointer does not keep its hover.
        if (event->type() == QEvent::Enter)
            pointerEntered();
        else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide)
            pointerLeft();
    }
    // The base class returns false, so the watched widget still receives the event.
    return QObject::eventFilter(watched, event);
}

WorkspaceInspectorHoverSurface::WorkspaceInspectorHoverSurface(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content), hover_(new WorkspaceInspectorHoverState(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content_ != nullptr)
        layout->addWidget(content_);
    connect(hover_, &WorkspaceInspectorHoverState::changed, this,
            &WorkspaceInspectorHoverSurface::updateScaleEffect);
}

WorkspaceInspectorHoverSurface* WorkspaceInspectorHoverSurface::compact(QWidget* content,
                                                                        QWidget* parent) {
    auto* surface = new WorkspaceInspectorHoverSurface(content, parent);
    // The cast relies on the constructor having installed a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(surface->layout());
    layout->setContentsMargins(4, 4, 4, 4);
    if (content != nullptr)
        layout->setAlignment(content, Qt::AlignCenter);
    surface->setMinimumSize(28, 28);
    return surface;
}

void WorkspaceInspectorHoverSurface::setSelected(bool selected) {
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    update();
}

void WorkspaceInspectorHoverSurface::setScales(bool scales) {
    if (scales == scales_)
        return;
    scales_ = scales;
    updateScaleEffect();
}

qreal WorkspaceInspectorHoverSurface::currentScale() const {
    if (!scales_ || !isEnabled())
        return 1;
    return 1 + (kHoverScale - 1) * hover_->progress();
}

// The effect exists only while scaling is on. The widget owns it once it is set, so scaleEffect_
// must be cleared when it is removed.
void WorkspaceInspectorHoverSurface::updateScaleEffect() {
    if (!scales_) {
        if (scaleEffect_ != nullptr) {
            setGraphicsEffect(nullptr);  // deletes the effect
            scaleEffect_ = nullptr;
        }
        return;
    }
    if (scaleEffect_ == nullptr) {
        scaleEffect_ = new HoverScaleEffect(this);
        setGraphicsEffect(scaleEffect_);
    }
    scaleEffect_->setScale(currentScale());
}

// Selection wins over hover and is the only state with an outline. Halfway through the hover the
// fill is 0.92 * 0.5 = 0.46; progress above 1 is capped.
WorkspaceInspectorHoverSurface::Look WorkspaceInspectorHoverSurface::look(bool isSelected,
                                                                          qreal hoverProgress) {
    Look look;
    if (isSelected) {
        look.fill = withOpacity(Palette::workspaceAccent(), 0.18);
        look.outline = withOpacity(Palette::workspaceSelectionBorder(), 0.68);
    } else if (hoverProgress > 0) {
        look.fill = withOpacity(Palette::control(), 0.92 * qMin<qreal>(hoverProgress, 1));
    } else {
        look.fill = QColor(Qt::transparent);
    }
    return look;
}

void WorkspaceInspectorHoverSurface::paint(QPainter& painter, const QRectF& rect, bool isSelected,
                                           qreal hoverProgress) {
    const Look surface = look(isSelected, hoverProgress);
    if (surface.fill.alpha() == 0 && !surface.outline)
        return;
    // Saving and restoring leaves the caller's pen and brush as they were, and the opacity the
    // caller has set still applies to the backdrop.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(surface.outline ? QPen(*surface.outline, kOutlineWidth) : QPen(Qt::NoPen));
    painter.setBrush(surface.fill);
    painter.drawRoundedRect(rect, kCornerRadius, kCornerRadius);
    painter.restore();
}

void WorkspaceInspectorHoverSurface::changeEvent(QEvent* event) {
    // Both the scale and the fill depend on the enabled state, and no hover step announces that
    // change.
    if (event->type() == QEvent::EnabledChange) {
        updateScaleEffect();
        update();
    }
    QWidget::changeEvent(event);
}

void WorkspaceInspectorHoverSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), isSelected_, isEnabled() ? hover_->progress() : 0);
}

}  // namespace mirel::widgets
