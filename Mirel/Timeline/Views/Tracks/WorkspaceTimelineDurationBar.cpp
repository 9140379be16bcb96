/*
 * Pointer events set hover and drag flags, and a changed flag starts one of three animated levels
 * between 0 and 1. Each level asks for a repaint as it moves, and painting takes its colours and
 * marker opacity from the levels. A drag is only reported through the callbacks, so the bar
 * changes length when the owner answers with setState. Widget x is bar x minus visibleOffset, a
 * shift that hit testing, the handle element and painting each have to apply.
 */
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineDurationBar.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineAccessibleMarker.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineAudioWaveformView.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineTrackComponents.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineMotion.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/TabularDigitsLabel.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;

// Mixes each channel linearly, alpha included: t = 0 gives a, t = 1 gives b. It does not clamp t,
// so paintEvent clamps the levels first.
QColor durationBarBlend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
}  // namespace

WorkspaceTimelineDurationBar::WorkspaceTimelineDurationBar(QWidget* parent) : QWidget(parent) {
    setObjectName("workspace.timeline.durationBar");
    // Created before the localization callback below, which dereferences it.
    handleElement_ =
        new WorkspaceTimelineAccessibleMarker("workspace.timeline.durationHandle", this);
    widgets::Localization::shared().track(this, [this] {
        setAccessibleName(widgets::localized("workspace.timeline.duration"));
        handleElement_->setAccessibleName(accessibleName());
    });
    // Without tracking, Qt sends moves only while a button is held, and hover would not work.
    setMouseTracking(true);
    for (TimelineAnimatedValue** level : {&hoverLevel_, &handleLevel_, &dragLevel_}) {
        *level = new TimelineAnimatedValue(0, TimelineMotion::quickState(), this);
        connect(*level, &TimelineAnimatedValue::valueChanged, this, [this] { update(); });
    }
}

WorkspaceTimelineDurationBar::~WorkspaceTimelineDurationBar() = default;

double WorkspaceTimelineDurationBar::barWidth() const {
    const WorkspaceTimelineGeometry& g = state_.geometry;
    // Subtracting the x of time 0 cancels the leading inset: 10 s at 150 pt/s gives 1528 - 28 =
    // 1500. The floor of 1 keeps a drawable width for a zero duration.
    return std::max(1.0, g.contentX(state_.duration) - g.contentX(0));
}

void WorkspaceTimelineDurationBar::setState(State state) {
    state_ = std::move(state);
    // Widget coordinates, so it has to follow both the width and the scroll offset: a 1500 pt bar
    // with offset 1000 puts the handle at x 472.
    handleElement_->setGeometry(
        QRectF(barWidth() - kHandleWidth - state_.visibleOffset, 0, kHandleWidth, kHeight)
            .toAlignedRect());
    handleElement_->setAccessibleDescription(
        QString::fromStdString(WorkspaceTimelineTimecode::preciseString(state_.duration)));
    // With editing off the bar neither hovers nor drags; the pointer reaches what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, !state_.canEdit);
    // Needs the new state_ in place, since setHover reads canEdit from it. A drag cut short here
    // never reaches onEnded.
    if (!state_.canEdit) {
        setHover(std::nullopt);
        if (dragging_ || pressed_)
            cancelDrag();
    }
    update();
}

bool WorkspaceTimelineDurationBar::handleContains(double x) const {
    const double barX = x + state_.visibleOffset;
    // On a 1500 pt bar this is bar x 1472 to 1500, both ends included. A bar shorter than the
    // handle is handle over its whole width.
    return barX >= barWidth() - kHandleWidth && barX <= barWidth();
}

bool WorkspaceTimelineDurationBar::showsHandle() const {
    // A drag keeps the handle shown even when the pointer has left the bar.
    return state_.canEdit && (barHovering_ || dragging_);
}

// An empty point means that the pointer is gone. The levels are sent to new targets only when a
// flag really changes, so repeated moves do not restart the animations.
void WorkspaceTimelineDurationBar::setHover(std::optional<QPointF> point) {
    const bool bar = state_.canEdit && point && rect().contains(point->toPoint());
    const bool handle = bar && handleContains(point->x());
    if (bar != barHovering_ || handle != handleHovering_) {
        barHovering_ = bar;
        handleHovering_ = handle;
        hoverLevel_->animateTo(bar ? 1 : 0);
        handleLevel_->animateTo(handle ? 1 : 0);
    }
    setCursor(showsHandle() && (handle || dragging_) ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

// Also drops a press that has not become a drag yet. The release handler uses it too, to return to
// idle.
void WorkspaceTimelineDurationBar::cancelDrag() {
    pressed_ = false;
    pressedOnHandle_ = false;
    if (dragging_) {
        dragging_ = false;
        dragLevel_->animateTo(0);
    }
}

void WorkspaceTimelineDurationBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !state_.canEdit)
        return;
    pressed_ = true;
    // Decided once, at the press: one that starts beside the handle cannot turn into a drag later
    // and ends as a tap, however far the pointer goes.
    pressedOnHandle_ = showsHandle() && handleContains(event->position().x());
    // Global, so that a widget moved or resized during the drag does not distort the translation.
    pressGlobal_ = event->globalPosition();
    event->accept();
}

void WorkspaceTimelineDurationBar::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        setHover(event->position());
        return;
    }
    if (!pressedOnHandle_)
        return;
    const double translation = event->globalPosition().x() - pressGlobal_.x();
    if (!dragging_) {
        const QPointF moved = event->globalPosition() - pressGlobal_;
        // Measured in both directions: 0.5 pt right and 0.5 pt down is about 0.71, still a tap.
        // Once the drag has begun the test is not repeated, so moving back to the start reports a
        // translation near 0.
        if (std::hypot(moved.x(), moved.y()) < 1)
            return;
        dragging_ = true;
        dragLevel_->animateTo(1);
    }
    if (onChanged)
        onChanged(event->globalPosition(), translation);
}

void WorkspaceTimelineDurationBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    const bool dragged = dragging_;
    // The flags are cleared before the callbacks run, so a callback that calls setState or reads
    // isDragging finds the bar idle. That is why dragging_ is copied first.
    cancelDrag();
    if (dragged) {
        if (onEnded)
            onEnded(event->globalPosition());
    } else if (onTap) {
        onTap();
    }
    // Moves during a press skip the hover update, so it is caught up here; the pointer may have
    // ended outside the bar.
    setHover(event->position());
}

void WorkspaceTimelineDurationBar::leaveEvent(QEvent* event) {
    if (!dragging_)
        setHover(std::nullopt);
    QWidget::leaveEvent(event);
}

void WorkspaceTimelineDurationBar::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The bar in widget coordinates; only the part being repainted (and a margin that hides the
    // rounded ends of a longer bar) is drawn.
    const QRectF bar(-state_.visibleOffset, 0, barWidth(), kHeight);
    constexpr double kMargin = 32;
    const QRect dirty = event->rect();
    const double from = std::max(bar.left(), dirty.left() - kMargin);
    // QRect::right() is the last pixel inside, hence the + 1. With a 6000 pt bar, offset 1000 and
    // pixels 0 to 799 dirty, the span runs from -32 to 832.
    const double to = std::min(bar.right(), dirty.right() + 1 + kMargin);
    const QRectF shown(from, 0, std::max(to - from, 0.0), kHeight);
    const double hover = std::clamp(hoverLevel_->value(), 0.0, 1.0);
    const double drag = std::clamp(dragLevel_->value(), 0.0, 1.0);
    // The drag colour is mixed over the hover result, so at full drag the hover colour no longer
    // shows.
    const QColor fill = durationBarBlend(
        durationBarBlend(Palette::timelinePrimary(), Palette::timelinePrimaryHover(), hover),
        Palette::timelinePrimarySelected(), drag);
    QPainterPath shape;
    shape.addRoundedRect(shown, 12, 12);
    painter.fillPath(shape, WorkspaceTimelineTrackSurface::primary(fill, shown));
    if (state_.audio) {
        painter.save();
        painter.setClipPath(shape);
        // Gets the whole bar and not the repainted span, so that the waveform keeps its place
        // whichever part is redrawn; the clip path limits what is visible.
        WorkspaceTimelineAudioWaveformView::paint(painter, bar.adjusted(4, 0, -4, 0), *state_.audio,
                                                  state_.duration);
        painter.restore();
    }
    WorkspaceTimelineTrackBevel{12, Palette::timelinePrimaryOutline(), barHovering_, false,
                                dragging_}
        .paint(painter, shown);
    if (bar.width() >= 128) {
        painter.setPen(Palette::timelineTextSecondary());
        painter.setFont(widgets::Typography::font(10, QFont::Medium));
        painter.drawText(QRectF(bar.left(), 7, bar.width(), 14), Qt::AlignCenter,
                         widgets::localized("workspace.timeline.projectDuration"));
        painter.setPen(Palette::timelineTextPrimary());
        painter.setFont(widgets::Typography::font(12, QFont::Medium));
        widgets::drawTextWithTabularDigits(
            painter, QRectF(bar.left(), 22, bar.width(), 17), Qt::AlignHCenter,
            QString::fromStdString(WorkspaceTimelineTimecode::preciseString(state_.duration)));
    }
    // The start marker and the handle appear while the editable bar is hovered or dragged.
    const double shownLevel = state_.canEdit ? std::max(hover, drag) : 0.0;
    if (shownLevel > 0) {
        QColor marker = Palette::timelineTextPrimary();
        painter.setPen(Qt::NoPen);
        marker.setAlphaF(float(0.96 * shownLevel));
        painter.setBrush(marker);
        painter.drawRoundedRect(QRectF(bar.left() + 6.5, kHeight / 2 - 15, 3, 30), 1.5, 1.5);
        const double handle = std::max(std::clamp(handleLevel_->value(), 0.0, 1.0), drag);
        // The end marker has 0.8 opacity while only the bar is hovered and full opacity on the
        // handle or in a drag; halfway through the bar's fade-in it has 0.4.
        marker.setAlphaF(float((0.8 + 0.2 * handle) * shownLevel));
        painter.setBrush(marker);
        painter.drawRoundedRect(QRectF(bar.right() - 6.5 - 3, kHeight / 2 - 15, 3, 30), 1.5, 1.5);
    }
}

}  // namespace mirel::timeline
