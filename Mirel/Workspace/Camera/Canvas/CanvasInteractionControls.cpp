/*
 * Draws the two-control camera bar and turns mouse, hover, key and focus events into calls on the
 * camera model. A press picks a control by its circle and starts a drag; moves send previews
 * measured from the press point, and the release ends the interaction. The model's change signal
 * comes back to drive the highlights, so they follow both the hover and the running interaction.
 * Hover is frozen during a drag and worked out again on release. Aborts go through
 * `resetInteractionState`, and the handlers that abort a drag clear `dragKind_` first, so later
 * moves send no more previews.
 */
#include "Mirel/Workspace/Camera/Canvas/CanvasInteractionControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "Mirel/Support/MainThread.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/WorkspaceImmediateHelpBubble.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"

namespace mirel::workspace {

namespace {

// How far, in camera position units, an offset may differ from the default and still count as
// centred; it absorbs floating-point rounding only and doesn't snap a nearby camera.
constexpr double kCenterTolerance = 1e-9;

// What sets one control apart: its kind, its icon and its text keys. The accessibility hint is
// read by assistive technologies, while the hover hint is the bubble's text.
struct CanvasControlDescription {
    CanvasInteractionKind kind;
    const char* symbol;
    const char* labelKey;
    const char* accessibilityHintKey;
    const char* hoverHintKey;
};

// The order is pan, then dolly, matching the positions in `controlRect`; hit testing, painting and
// the accessibility elements walk this table.
constexpr CanvasControlDescription kCanvasControls[] = {
    {CanvasInteractionKind::pan, "hand.raised.fill", "workspace.canvas.moveDevice",
     "workspace.canvas.moveHint", "workspace.canvas.panHoverTip"},
    {CanvasInteractionKind::dolly, "magnifyingglass", "workspace.canvas.adjustDepth",
     "workspace.canvas.depthHint", "workspace.canvas.dollyHoverTip"},
};

// One control as assistive technologies see it: a button with its own label and hint over the
// control's circle. It draws nothing and lets the pointer through to the bar, which handles it.
class CanvasControlAccessibility final : public QAbstractButton {
public:
    CanvasControlAccessibility(const CanvasControlDescription& control, QWidget* bar)
        : QAbstractButton(bar), control_(control) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // The name and description are set here once and again on each language change, because
        // they are stored as translated text.
        relabel();
    }
    void relabel() {
        setAccessibleName(widgets::localized(control_.labelKey));
        setAccessibleDescription(widgets::localized(control_.accessibilityHintKey));
    }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    // A reference is enough, as the elements are built from entries of the constant table, which
    // lives as long as the program.
    const CanvasControlDescription& control_;
};

// Looks the key up in the table; a kind without an entry gets the move hint, so the result is
// never null.
const char* canvasHoverHintKey(CanvasInteractionKind kind) {
    for (const auto& control : kCanvasControls) {
        if (control.kind == kind) {
            return control.hoverHintKey;
        }
    }
    return "workspace.canvas.moveHint";
}

}  // namespace

// Compares only x and y with the default camera, each on its own; depth plays no part. With x
// equal to the default and y off by 0.2 the result is 1, and with both equal it is 3.
WorkspaceCanvasCenterAlignment WorkspaceCanvasCenterAlignment::of(
    const scene::SceneCameraSettings& settings) {
    const auto& home = scene::SceneCameraSettings::workspaceDefault().rig.cameraLocalPosition;
    const auto& local = settings.rig.cameraLocalPosition;
    WorkspaceCanvasCenterAlignment alignment;
    if (std::abs(local.x - home.x) <= kCenterTolerance) {
        alignment.rawValue |= kHorizontal;
    }
    if (std::abs(local.y - home.y) <= kCenterTolerance) {
        alignment.rawValue |= kVertical;
    }
    return alignment;
}

CanvasInteractionControls::CanvasInteractionControls(WorkspaceCameraModel& model, QWidget* parent)
    : QWidget(parent), model_(&model) {
    setObjectName(QStringLiteral("workspace.canvas.controls"));
    // Asks Qt for the hover events that `event` handles, next to the mouse moves that tracking
    // delivers without a button held.
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // The width comes to 2 * 5 + 2 * 44 + 2 = 100, so the bar's centre line falls in the gap
    // between the controls.
    setFixedSize(2 * kPadding + 2 * kControlSize + kSpacing, kCapsuleHeight);
    for (const auto& control : kCanvasControls) {
        auto* element = new CanvasControlAccessibility(control, this);
        element->setGeometry(controlRect(control.kind));
        accessibilityElements_.push_back(element);
    }
    // The bar takes the focus on a click, so it is named as the group of its controls.
    setAccessibleName(widgets::localized("workspace.canvas.controls"));
    // The bubble belongs to the parent, not to the bar, so it can extend beyond the bar's small
    // rectangle without being clipped.
    bubble_ = new widgets::WorkspaceImmediateHelpBubble(parent);
    bubble_->setObjectName(QStringLiteral("workspace.canvas.controls.hint"));
    bubble_->setAttribute(Qt::WA_TransparentForMouseEvents);
    panHighlight_ = new widgets::InteractionAnimation(0, this);
    dollyHighlight_ = new widgets::InteractionAnimation(0, this);
    for (auto* animation : {panHighlight_, dollyHighlight_}) {
        connect(animation, &widgets::InteractionAnimation::valueChanged, this,
                qOverload<>(&QWidget::update));
    }
    // An interaction can begin or end without the hover changing, so the highlights are also
    // worked out on every model change.
    connect(&model, &WorkspaceCameraModel::changed, this, [this] {
        for (const auto& control : kCanvasControls) {
            auto* animation =
                control.kind == CanvasInteractionKind::pan ? panHighlight_ : dollyHighlight_;
            animation->animateTo(isHighlighted(control.kind) ? 1 : 0);
        }
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                Q_ASSERT(support::isMainThread());
                if (state != Qt::ApplicationActive) {
                    resetInteractionState();
                }
            });
}

CanvasInteractionControls::~CanvasInteractionControls() {
    // As a child of the parent, the bubble would outlive a bar deleted on its own. If the parent
    // has already deleted it, the guarded pointer is null and this does nothing.
    delete bubble_.data();
}

void CanvasInteractionControls::setAvailability(bool enabled, bool visuallyEnabled,
                                                std::optional<std::string> disabledHintKey) {
    Q_ASSERT(support::isMainThread());
    // Only the step from available to unavailable cancels; repeating the same state leaves things
    // as they are. The old values must therefore be read before the new ones are stored.
    const bool lostEnabled = isEnabled_ && !enabled;
    const bool lostVisual = isVisuallyEnabled_ && !visuallyEnabled;
    isEnabled_ = enabled;
    isVisuallyEnabled_ = visuallyEnabled;
    disabledHintKey_ = std::move(disabledHintKey);
    if (lostEnabled || lostVisual) {
        dragKind_.reset();
        resetInteractionState();
    }
    // Done on every call, since a bubble already on show may need other words or another layout
    // even when nothing was lost.
    updateHint();
    update();
}

// Works upwards from the bottom: the hint area, the spacing, then the capsule. For (400, 700) the
// capsule ends at y 660 and its top-left corner is (350, 602). The point is kept because
// `updateHint` places the bubble from it.
void CanvasInteractionControls::placeAt(QPoint bottomCentre) {
    bottomCentre_ = bottomCentre;
    const int capsuleBottom = bottomCentre.y() - kHintAreaHeight - kHintSpacing;
    move(bottomCentre.x() - width() / 2, capsuleBottom - height());
    raise();
    updateHint();
}

// An empty hover equals no kind, and once the model is gone only the hover counts.
bool CanvasInteractionControls::isHighlighted(CanvasInteractionKind kind) const {
    return hovered_ == kind || (model_ && model_->interactionKind() == kind);
}

// Pan starts at x 5 and dolly at 5 + 44 + 2 = 51; hit testing, painting and the accessibility
// geometry all use this rectangle.
QRect CanvasInteractionControls::controlRect(CanvasInteractionKind kind) const {
    const int index = kind == CanvasInteractionKind::pan ? 0 : 1;
    return {kPadding + index * (kControlSize + kSpacing), kPadding, kControlSize, kControlSize};
}

// Tests the circle inside each control's rectangle, so its corners and the gap between the
// controls give no kind. Pan is centred at (27, 27) with radius 22: (27, 6) hits, (7, 7) doesn't.
std::optional<CanvasInteractionKind> CanvasInteractionControls::kindAt(QPointF point) const {
    for (const auto& control : kCanvasControls) {
        const QRectF circle = controlRect(control.kind);
        const QPointF offset = point - circle.center();
        if (std::hypot(offset.x(), offset.y()) <= circle.width() / 2) {
            return control.kind;
        }
    }
    return std::nullopt;
}

QString CanvasInteractionControls::hintText(CanvasInteractionKind kind) const {
    // When the controls are unavailable but no reason was given, the usual hint is shown.
    if ((!isEnabled_ || !isVisuallyEnabled_) && disabledHintKey_) {
        return widgets::localized(*disabledHintKey_);
    }
    return widgets::localized(canvasHoverHintKey(kind));
}

// The early return matters because hover events and mouse moves can report the same position;
// without it each would restart the animations and lay the bubble out again.
void CanvasInteractionControls::setHovered(std::optional<CanvasInteractionKind> kind) {
    if (hovered_ == kind) {
        return;
    }
    hovered_ = kind;
    panHighlight_->animateTo(isHighlighted(CanvasInteractionKind::pan) ? 1 : 0);
    dollyHighlight_->animateTo(isHighlighted(CanvasInteractionKind::dolly) ? 1 : 0);
    updateHint();
}

// Brings the bubble in line with the hover, the availability, the language and the position, and
// is called after any of these changes. Hides it when nothing is hovered or the bar isn't visible.
void CanvasInteractionControls::updateHint() {
    if (!hovered_ || !isVisible()) {
        bubble_->setPresented(false);
        return;
    }
    const bool singleLine = isEnabled_ && isVisuallyEnabled_;
    // Layout and text are set before the size is asked for, and the bubble is resized before its
    // width is used to centre it; another order would place it by its old size.
    bubble_->setTextLayout(
        singleLine ? widgets::WorkspaceImmediateHelpTextLayout::singleLine()
                   : widgets::WorkspaceImmediateHelpTextLayout::wrapped(kHintWrapWidth));
    bubble_->setHelpText(hintText(*hovered_));
    bubble_->resize(bubble_->sizeHint());
    // The offset of 23 puts the bubble under the hovered control: pan's centre is at x 27, which
    // is 23 left of the bar's middle at 50.
    const int offset = *hovered_ == CanvasInteractionKind::pan     ? -kHintOffset
                       : *hovered_ == CanvasInteractionKind::dolly ? kHintOffset
                                                                   : 0;
    // The hint area's top edge, centred under the capsule; the bubble grows from its top.
    const QMargins shadow = bubble_->shadowMargins();
    const int top = bottomCentre_.y() - kHintAreaHeight;
    // Moved up by the shadow's top margin, so that the visible panel, not its shadow, starts at
    // the hint area's top edge.
    bubble_->move(bottomCentre_.x() + offset - bubble_->width() / 2, top - shadow.top());
    bubble_->setAnchor(QPointF(bubble_->panelSize().width() / 2.0, 0));
    bubble_->raise();
    bubble_->setPresented(true);
}

void CanvasInteractionControls::resetInteractionState() {
    if (model_) {
        model_->cancelInteraction();
    }
    acknowledged_ = {};
}

// Must run before the preview that starts a pan: it records the centre lines the camera already
// sits on, so a pan that begins centred doesn't signal an arrival. Once the model reports a
// running pan it leaves the record alone.
void CanvasInteractionControls::preparePanFeedback() {
    if (!model_ || model_->interactionKind() == CanvasInteractionKind::pan) {
        return;
    }
    acknowledged_ = WorkspaceCanvasCenterAlignment::of(model_->settings());
}

// Runs after each pan preview and compares the new camera with the acknowledged lines. A line just
// reached is recorded and signalled; one left far enough behind is forgotten, so it can signal
// again. In between, the record stays, so small movements around a centre don't repeat the signal.
void CanvasInteractionControls::updatePanFeedback() {
    if (!model_) {
        return;
    }
    const scene::SceneCameraSettings& settings = model_->settings();
    const auto alignment = WorkspaceCanvasCenterAlignment::of(settings);
    const auto& home = scene::SceneCameraSettings::workspaceDefault().rig.cameraLocalPosition;
    const auto& local = settings.rig.cameraLocalPosition;
    bool tickDue = false;
    for (const int value :
         {WorkspaceCanvasCenterAlignment::kHorizontal, WorkspaceCanvasCenterAlignment::kVertical}) {
        if (alignment.contains(value)) {
            if (!acknowledged_.contains(value)) {
                acknowledged_.rawValue |= value;
                tickDue = true;
            }
            continue;
        }
        // Without a usable viewport height, distance on screen can't be measured, so the line
        // keeps its state.
        if (viewportSize_.height() <= 1) {
            continue;
        }
        // The size of one screen point at the camera's distance from the origin in z: the visible
        // height, 2 * tan(half the field of view) * distance, divided by the viewport's height.
        // With 60 degrees, z 5 and 500 points it is about 0.0115. The 0.01 floor keeps it above
        // zero when z is near 0.
        const double pointSize = std::tan(settings.fieldOfViewDegrees * std::numbers::pi / 360) *
                                 2 * std::max(std::abs(local.z), 0.01) / viewportSize_.height();
        if (!std::isfinite(pointSize) || pointSize <= 0) {
            continue;
        }
        const bool horizontal = value == WorkspaceCanvasCenterAlignment::kHorizontal;
        const double offset = horizontal ? std::abs(local.x - home.x) : std::abs(local.y - home.y);
        // The factor 0.7 makes the shared limit of 10 mean 7 points horizontally. In the example
        // above, x is re-armed beyond about 0.081 and y beyond about 0.115.
        const double size = horizontal ? pointSize * 0.7 : pointSize;
        if (offset / size > 10) {
            acknowledged_.rawValue &= ~value;
        }
    }
    if (tickDue) {
        // Emitted once after both lines are checked, with the full alignment: reaching both
        // centres in one move gives a single signal with value 3, and a line acknowledged earlier
        // is included while the camera is still on it.
        Q_EMIT centerAligned(alignment);
    }
}

void CanvasInteractionControls::dragChanged(CanvasInteractionKind kind, QPointF position) {
    if (!isEnabled_ || !model_) {
        return;
    }
    // Measured from the press point, not from the last move, so each preview carries the whole
    // drag and nothing adds up between events.
    const QPointF translation = position - dragOrigin_;
    const QSizeF size(translation.x(), translation.y());
    if (kind == CanvasInteractionKind::pan) {
        preparePanFeedback();
        model_->previewInteraction(kind, size, viewportSize_);
        updatePanFeedback();
    } else {
        model_->previewInteraction(kind, size, viewportSize_);
    }
}

void CanvasInteractionControls::mousePressEvent(QMouseEvent* event) {
    Q_ASSERT(support::isMainThread());
    const auto kind = kindAt(event->position());
    if (!isVisuallyEnabled_ || event->button() != Qt::LeftButton || !kind) {
        // Ignoring the event lets Qt offer the press to the parent, so clicks beside the circles
        // or on a bar drawn as disabled aren't swallowed.
        event->ignore();
        return;
    }
    // Holding the focus is what lets Escape reach `keyPressEvent` and lets a loss of focus end the
    // drag in `event`.
    setFocus(Qt::MouseFocusReason);
    dragKind_ = kind;
    dragOrigin_ = event->position();
    // Sends a preview with zero translation, so the model hears of the interaction on the press,
    // before any movement.
    dragChanged(*kind, event->position());
}

void CanvasInteractionControls::mouseMoveEvent(QMouseEvent* event) {
    Q_ASSERT(support::isMainThread());
    if (dragKind_) {
        dragChanged(*dragKind_, event->position());
        return;
    }
    setHovered(kindAt(event->position()));
}

void CanvasInteractionControls::mouseReleaseEvent(QMouseEvent* event) {
    Q_ASSERT(support::isMainThread());
    if (!dragKind_ || event->button() != Qt::LeftButton) {
        return;
    }
    const CanvasInteractionKind kind = *dragKind_;
    // Cleared before the model is told, so hover handling is no longer blocked if the call leads
    // back here.
    dragKind_.reset();
    if (isEnabled_ && model_) {
        model_->endInteraction(kind);
    }
    if (kind == CanvasInteractionKind::pan || !isEnabled_) {
        acknowledged_ = {};
    }
    // Hover stood still during the drag, and the pointer may now be over the other control or
    // outside the bar.
    setHovered(kindAt(event->position()));
}

void CanvasInteractionControls::mouseDoubleClickEvent(QMouseEvent* event) {
    Q_ASSERT(support::isMainThread());
    const auto kind = kindAt(event->position());
    if (!isVisuallyEnabled_ || event->button() != Qt::LeftButton || !kind) {
        event->ignore();
        return;
    }
    // The double-click's second press is not a drag.
    dragKind_.reset();
    if (!isEnabled_ || !model_) {
        return;
    }
    model_->resetInteraction(*kind);
    if (*kind == CanvasInteractionKind::pan) {
        acknowledged_ = {};
    }
}

void CanvasInteractionControls::keyPressEvent(QKeyEvent* event) {
    Q_ASSERT(support::isMainThread());
    if (event->key() == Qt::Key_Escape) {
        dragKind_.reset();
        resetInteractionState();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CanvasInteractionControls::leaveEvent(QEvent* event) {
    Q_ASSERT(support::isMainThread());
    // During a drag the pointer may leave the bar while the control stays hovered; the release
    // then settles it.
    if (!dragKind_) {
        setHovered(std::nullopt);
    }
    QWidget::leaveEvent(event);
}

void CanvasInteractionControls::hideEvent(QHideEvent* event) {
    Q_ASSERT(support::isMainThread());
    dragKind_.reset();
    resetInteractionState();
    hovered_.reset();
    bubble_->setPresented(false);
    QWidget::hideEvent(event);
}

void CanvasInteractionControls::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(widgets::localized("workspace.canvas.controls"));
        for (QAbstractButton* element : accessibilityElements_) {
            // The cast holds because the constructor alone fills this list, and only with this
            // type.
            static_cast<CanvasControlAccessibility*>(element)->relabel();
        }
        updateHint();
    }
    QWidget::changeEvent(event);
}

bool CanvasInteractionControls::event(QEvent* event) {
    Q_ASSERT(support::isMainThread());
    if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverEnter) {
        if (!dragKind_) {
            // The pointer may rest on the capsule but outside both circles, which clears the hover
            // although the widget is still entered.
            setHovered(kindAt(static_cast<QHoverEvent*>(event)->position()));
        }
    } else if (event->type() == QEvent::HoverLeave && !dragKind_) {
        setHovered(std::nullopt);
    } else if (event->type() == QEvent::FocusOut && dragKind_) {
        // The drag was lost to another window: the camera goes back.
        dragKind_.reset();
        resetInteractionState();
    }
    return QWidget::event(event);
}

void CanvasInteractionControls::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isVisuallyEnabled_) {
        painter.setOpacity(0.45);
    }
    // Inset by half the 0.7 outline width, so the stroke stays inside the widget and isn't cut off
    // at its edges.
    const QRectF capsule = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    const double radius = capsule.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    // A frosted dark material under the control colour at 70 %.
    QColor material = widgets::Palette::workspace();
    material.setAlphaF(0.55f);
    painter.fillPath(shape, material);
    QColor surface = widgets::Palette::control();
    surface.setAlphaF(0.70f);
    painter.fillPath(shape, surface);
    QColor outline(Qt::white);
    outline.setAlphaF(0.20f);
    QPen pen(outline, 0.7, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(shape, pen);

    QColor foreground(Qt::white);
    foreground.setAlphaF(0.94f);
    for (const auto& control : kCanvasControls) {
        const QRectF circle = controlRect(control.kind);
        const double highlight = control.kind == CanvasInteractionKind::pan
                                     ? panHighlight_->value()
                                     : dollyHighlight_->value();
        if (highlight > 0) {
            QColor fill(Qt::white);
            // The fill fades with the animation: halfway, at 0.5, its opacity is 0.10.
            fill.setAlphaF(static_cast<float>(0.20 * highlight));
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(circle);
        }
        const QIcon icon = widgets::Icons::icon(control.symbol, foreground);
        const QRect symbol(circle.center().toPoint() - QPoint(10, 10), QSize(20, 20));
        icon.paint(&painter, symbol);
    }
}

}  // namespace mirel::workspace
