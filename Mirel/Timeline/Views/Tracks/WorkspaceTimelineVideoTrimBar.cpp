#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineVideoTrimBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineTrackComponents.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;
using Handle = WorkspaceTimelineVideoTrimHandle;
constexpr double kGrid = WorkspaceTimelineVideoTrimTrack::kGrid;
}  // namespace

// MARK: Rail rules

double WorkspaceTimelineVideoTrimRail::handleCentre(double boundaryX, double railWidth) {
    const double half = kHitWidth / 2;
    if (railWidth < kHitWidth)
        return railWidth / 2;
    return std::clamp(boundaryX, half, railWidth - half);
}

std::optional<WorkspaceTimelineVideoTrimHandle> WorkspaceTimelineVideoTrimRail::nearestHandle(
    double x, double startX, double endX, double railWidth) {
    const double half = kHitWidth / 2;
    const bool nearStart = std::fabs(x - handleCentre(startX, railWidth)) <= half;
    const bool nearEnd = std::fabs(x - handleCentre(endX, railWidth)) <= half;
    if (nearStart && nearEnd)
        return std::fabs(x - endX) < std::fabs(x - startX) ? Handle::sourceEnd
                                                           : Handle::sourceStart;
    if (nearStart)
        return Handle::sourceStart;
    if (nearEnd)
        return Handle::sourceEnd;
    return std::nullopt;
}

double WorkspaceTimelineVideoTrimRail::stepRate(double frameRate) {
    return std::isfinite(frameRate) ? std::clamp(frameRate, 1.0, 240.0) : 30.0;
}

double WorkspaceTimelineVideoTrimRail::snappedTime(double time, double duration, double frameRate) {
    const double t = std::clamp(time, 0.0, std::max(duration, 0.0));
    if (t == 0 || t == duration)
        return t;
    const double rate = stepRate(frameRate);
    const double onFrame = std::round(t * rate) / rate;
    return std::clamp(std::round(onFrame / kGrid) * kGrid, 0.0, duration);
}

scene::SceneVideoTrimRange WorkspaceTimelineVideoTrimRail::moved(
    const scene::SceneVideoTrimRange& origin, WorkspaceTimelineVideoTrimHandle handle,
    double proposal, double duration) {
    const double minimum = std::min(duration, kGrid);
    if (handle == Handle::sourceStart)
        return {std::min(origin.sourceEndSeconds - minimum, proposal), origin.sourceEndSeconds};
    if (handle == Handle::sourceEnd)
        return {origin.sourceStartSeconds, std::max(origin.sourceStartSeconds + minimum, proposal)};
    return origin;
}

// MARK: Bar

WorkspaceTimelineVideoTrimBar::WorkspaceTimelineVideoTrimBar(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
    setObjectName("workspace.timeline.videoTrimBar");
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    widgets::Localization::shared().track(
        this, [this] { setAccessibleName(widgets::localized("workspace.timeline.screenVideo")); });
}

void WorkspaceTimelineVideoTrimBar::setState(double sourceDuration,
                                             const scene::SceneVideoTrimRange& trim,
                                             double frameRate, bool canEdit, bool isSelected) {
    duration_ = std::max(sourceDuration, 0.000001);
    frameRate_ = frameRate;
    selected_ = isSelected;
    trim_ = trim;
    if (!dragging_)
        shown_ = trim;
    if (canEdit_ != canEdit) {
        canEdit_ = canEdit;
        if (!canEdit_ && dragging_)
            cancelInteraction();
        setFocusPolicy(canEdit_ ? Qt::ClickFocus : Qt::NoFocus);
    }
    setCursor(canEdit_ && hovered_ ? Qt::SplitHCursor : Qt::ArrowCursor);
    setAccessibleDescription(
        QString::fromStdString(WorkspaceTimelineTimecode::preciseString(trim.sourceStartSeconds)) +
        QString::fromUtf8(" \u2013 ") +
        QString::fromStdString(WorkspaceTimelineTimecode::preciseString(trim.sourceEndSeconds)) +
        ", " +
        QString::fromStdString(WorkspaceTimelineTimecode::preciseString(trim.sourceEndSeconds -
                                                                        trim.sourceStartSeconds)));
    update();
}

double WorkspaceTimelineVideoTrimBar::xFor(double sourceTime) const {
    return sourceTime / duration_ * width();
}

void WorkspaceTimelineVideoTrimBar::cancelInteraction() {
    const bool had = dragging_.has_value();
    dragging_.reset();
    pressed_ = false;
    shown_ = trim_;
    update();
    if (had && callbacks_.onCancel)
        callbacks_.onCancel();
}

void WorkspaceTimelineVideoTrimBar::adjust(Handle handle, double delta) {
    if (!canEdit_ || dragging_ || handle == Handle::selection)
        return;
    const double boundary =
        handle == Handle::sourceStart ? trim_.sourceStartSeconds : trim_.sourceEndSeconds;
    const double target = WorkspaceTimelineVideoTrimRail::snappedTime(
        std::clamp(boundary + delta, 0.0, duration_), duration_, frameRate_);
    const scene::SceneVideoTrimRange range =
        WorkspaceTimelineVideoTrimRail::moved(trim_, handle, target, duration_);
    if (callbacks_.onChanged)
        callbacks_.onChanged(range, handle);
    if (callbacks_.onEnded)
        callbacks_.onEnded(range, handle);
}

void WorkspaceTimelineVideoTrimBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    moved_ = false;
    pressX_ = event->position().x();
    event->accept();
}

void WorkspaceTimelineVideoTrimBar::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    const double startX = xFor(shown_.sourceStartSeconds);
    const double endX = xFor(shown_.sourceEndSeconds);
    if (!pressed_) {
        hovered_ = WorkspaceTimelineVideoTrimRail::nearestHandle(x, startX, endX, width());
        setCursor(canEdit_ && hovered_ ? Qt::SplitHCursor : Qt::ArrowCursor);
        update();
        return;
    }
    if (!canEdit_)
        return;
    if (!dragging_) {
        if (std::fabs(x - pressX_) < 1)
            return;
        dragging_ = WorkspaceTimelineVideoTrimRail::nearestHandle(pressX_, startX, endX, width());
        if (!dragging_)
            return;
        origin_ = trim_;
        focused_ = dragging_;
        setFocus(Qt::MouseFocusReason);
        if (callbacks_.onSelect)
            callbacks_.onSelect();
    }
    moved_ = true;
    const double originBoundary =
        *dragging_ == Handle::sourceEnd ? origin_.sourceEndSeconds : origin_.sourceStartSeconds;
    const double proposal = std::clamp(
        originBoundary + duration_ * (x - pressX_) / std::max(width(), 1), 0.0, duration_);
    shown_ = WorkspaceTimelineVideoTrimRail::moved(origin_, *dragging_, proposal, duration_);
    update();
    if (callbacks_.onChanged)
        callbacks_.onChanged(shown_, *dragging_);
}

void WorkspaceTimelineVideoTrimBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    const double x = event->position().x();
    if (dragging_) {
        const Handle handle = *dragging_;
        const double originBoundary =
            handle == Handle::sourceEnd ? origin_.sourceEndSeconds : origin_.sourceStartSeconds;
        const double proposal = WorkspaceTimelineVideoTrimRail::snappedTime(
            std::clamp(originBoundary + duration_ * (x - pressX_) / std::max(width(), 1), 0.0,
                       duration_),
            duration_, frameRate_);
        const scene::SceneVideoTrimRange range =
            WorkspaceTimelineVideoTrimRail::moved(origin_, handle, proposal, duration_);
        dragging_.reset();
        shown_ = range;
        update();
        if (callbacks_.onEnded)
            callbacks_.onEnded(range, handle);
        return;
    }
    if (moved_)
        return;
    // A tap: a handle takes focus; the selection scrubs to the tapped time within it.
    const double startX = xFor(shown_.sourceStartSeconds);
    const double endX = xFor(shown_.sourceEndSeconds);
    if (callbacks_.onSelect)
        callbacks_.onSelect();
    if (canEdit_) {
        if (const auto handle =
                WorkspaceTimelineVideoTrimRail::nearestHandle(x, startX, endX, width())) {
            focused_ = handle;
            setFocus(Qt::MouseFocusReason);
            update();
            return;
        }
    }
    if (x >= startX && x <= endX && callbacks_.onScrubRequested) {
        const double length = shown_.sourceEndSeconds - shown_.sourceStartSeconds;
        const double t = std::clamp(
            x * duration_ / std::max(width(), 1) - shown_.sourceStartSeconds, 0.0, length);
        callbacks_.onScrubRequested(t);
    }
}

void WorkspaceTimelineVideoTrimBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancelInteraction();
        focused_.reset();
        clearFocus();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && focused_ && canEdit_) {
        const double frames = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
        const double delta = (event->key() == Qt::Key_Left ? -frames : frames) /
                             WorkspaceTimelineVideoTrimRail::stepRate(frameRate_);
        adjust(*focused_, delta);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WorkspaceTimelineVideoTrimBar::leaveEvent(QEvent* event) {
    if (!dragging_)
        hovered_.reset();
    update();
    QWidget::leaveEvent(event);
}

void WorkspaceTimelineVideoTrimBar::focusOutEvent(QFocusEvent* event) {
    if (event->reason() == Qt::ActiveWindowFocusReason)
        cancelInteraction();
    QWidget::focusOutEvent(event);
}

void WorkspaceTimelineVideoTrimBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rail(0, 0, width(), height());
    QPainterPath railShape;
    railShape.addRoundedRect(rail, 10, 10);
    painter.fillPath(railShape, WorkspaceTimelineTrackSurface::lane(rail));

    const double startX = xFor(shown_.sourceStartSeconds);
    const double endX = xFor(shown_.sourceEndSeconds);
    const QRectF selection(startX, 0, std::max(endX - startX, 1.0), height());
    const double radius = std::min({selection.width() / 2, selection.height() / 2, 10.0});
    QPainterPath selectionShape;
    selectionShape.addRoundedRect(selection, radius, radius);
    const QColor fill = dragging_  ? Palette::timelineVideoSelected()
                        : hovered_ ? Palette::timelineVideoHover()
                                   : Palette::timelineVideo();
    painter.fillPath(selectionShape, WorkspaceTimelineTrackSurface::primary(fill, selection));
    WorkspaceTimelineTrackBevel{radius, Palette::timelineVideoOutline(), hovered_.has_value(),
                                selected_, dragging_.has_value()}
        .paint(painter, selection);

    // The kept length, with the title when there is room.
    const double length = shown_.sourceEndSeconds - shown_.sourceStartSeconds;
    if (selection.width() >= 36 && height() >= 28) {
        const QString time =
            QString::fromStdString(WorkspaceTimelineTimecode::wholeSecondDurationString(length));
        painter.setPen(Qt::white);
        if (selection.width() >= 144) {
            QColor title(Qt::white);
            title.setAlphaF(0.62);
            painter.setPen(title);
            painter.setFont(widgets::Typography::font(12, QFont::Medium));
            painter.drawText(selection.adjusted(20, 4, -20, -height() / 2),
                             Qt::AlignLeft | Qt::AlignBottom, accessibleName());
            painter.setPen(Qt::white);
            painter.setFont(widgets::Typography::font(13, QFont::Medium));
            painter.drawText(selection.adjusted(20, height() / 2, -20, -4),
                             Qt::AlignLeft | Qt::AlignTop, time);
        } else {
            painter.setFont(widgets::Typography::font(11, QFont::Medium));
            painter.drawText(selection, Qt::AlignCenter, time);
        }
    }

    // Handles, inside the selection near each boundary, while they can be used.
    if (canEdit_ && (hovered_ || selected_ || dragging_ || focused_)) {
        QColor handle = Palette::timelineTextPrimary();
        handle.setAlphaF(0.96);
        painter.setPen(Qt::NoPen);
        painter.setBrush(handle);
        const double h = std::max(2.0, std::min(height() - 4.0, 30.0));
        const double inward = std::min(selection.width() / 3, 6.5);
        for (double x : {startX + inward, endX - inward})
            painter.drawRoundedRect(QRectF(x - 1.5, (height() - h) / 2, 3, h), 1.5, 1.5);
    }
}

}  // namespace mirel::timeline
