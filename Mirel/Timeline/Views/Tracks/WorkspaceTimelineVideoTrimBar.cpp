/*
 * Shows the kept range of a video source as a selection on a rail and lets the pointer, the
 * keyboard and assistive technologies move its two boundaries. Static rail rules do the arithmetic
 * of hit testing, frame snapping and limits, while the bar holds the state. A press followed by
 * movement opens an interaction, which overrides the committed trim for drawing and reading until
 * it is dropped or its spring has come to rest. Edits go out through callbacks, and the committed
 * trim changes only when the owner passes a new one to setState(). Hover, handle visibility and
 * the geometry of the child elements are worked out again after each of these changes.
 */
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineVideoTrimBar.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Mirel/Timeline/Model/WorkspaceTimelineAudioPresenting.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineAccessibleMarker.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineAudioWaveformView.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineTrackComponents.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineMotion.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;
using Handle = WorkspaceTimelineVideoTrimHandle;

// A handle of the trim bar as its own element for the keyboard and assistive technologies: it
// takes the focus by Tab while the bar is editable (its keys travel on to the bar), and reads its
// boundary as a value within the source, stepped by a frame and set as one complete edit.
class VideoTrimHandleElement final : public QWidget, public widgets::AccessibleAdjustable {
public:
    // Four closures into the bar. The element keeps no boundary of its own, so what it reports
    // follows a running drag without being told.
    struct Access {
        std::function<QString()> valueText;
        std::function<NumericValue()> numeric;
        std::function<void(int)> step;
        std::function<void(double)> set;
    };

    VideoTrimHandleElement(const char* identifier, Access access, QWidget* parent)
        : QWidget(parent), access_(std::move(access)) {
        setObjectName(QString::fromLatin1(identifier));
        // Pointer events fall through to the bar, which does its own hit testing. Without this the
        // child elements lying over the boundaries would swallow presses.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The element starts outside the Tab order; setState() turns the focus policy on once the
        // bar becomes editable.
        setFocusPolicy(Qt::NoFocus);
        widgets::installWidgetsAccessibility();
    }

    QString accessibleValueText() const override { return access_.valueText(); }
    void accessibleAdjust(int direction) override { access_.step(direction); }
    std::optional<NumericValue> accessibleNumericValue() const override {
        return access_.numeric();
    }
    void accessibleSetNumericValue(double value) override { access_.set(value); }

private:
    Access access_;
};
}  // namespace

// MARK: Rail rules

double WorkspaceTimelineVideoTrimRail::handleCentre(double boundaryX, double railWidth) {
    const double half = kHitWidth / 2;
    // A rail narrower than one hit width puts both handles in its middle. It also keeps std::clamp
    // below from getting a lower bound above its upper one, which is undefined.
    if (railWidth < kHitWidth)
        return railWidth / 2;
    // Keeps the whole hit area inside the rail, so a boundary at x = 0 is caught around half a hit
    // width in rather than half off the edge.
    return std::clamp(boundaryX, half, railWidth - half);
}

std::optional<WorkspaceTimelineVideoTrimHandle> WorkspaceTimelineVideoTrimRail::nearestHandle(
    double x, double startX, double endX, double railWidth) {
    const double half = kHitWidth / 2;
    const bool nearStart = std::fabs(x - handleCentre(startX, railWidth)) <= half;
    const bool nearEnd = std::fabs(x - handleCentre(endX, railWidth)) <= half;
    // When both handles are in reach, the real boundaries decide and not the shifted centres. With
    // boundaries at 100 and 110, x = 104 takes the start and x = 106 the end; the tie at 105 goes
    // to the start.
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
    // Callers divide by this rate, so it cannot be zero: a rate of 0 becomes 1, 500 becomes 240,
    // and NaN or infinity becomes 30.
    return std::isfinite(frameRate) ? std::clamp(frameRate, 1.0, 240.0) : 30.0;
}

double WorkspaceTimelineVideoTrimRail::snappedTime(double time, double duration, double frameRate) {
    const double t = std::clamp(time, 0.0, std::max(duration, 0.0));
    // The two ends of the source are returned exactly, even where the duration falls between
    // frames. At 30 frames a second a source of 10.01 s can still be kept to 10.01 and is not
    // pulled back to 10.0. Past this point the duration is above zero, so the bounds of the last
    // clamp are in order.
    if (t == 0 || t == duration)
        return t;
    const double rate = stepRate(frameRate);
    // First to the nearest frame, then to the grid of the trim track. At 30 frames a second 1.02 s
    // is frame 30.6, so it becomes frame 31 or about 1.0333 s before the grid is applied. Rounding
    // up can pass the end of the source, hence the clamp after it.
    const double onFrame = std::round(t * rate) / rate;
    return std::clamp(std::round(onFrame / WorkspaceTimelineVideoTrimTrack::kGrid) *
                          WorkspaceTimelineVideoTrimTrack::kGrid,
                      0.0, duration);
}

scene::SceneVideoTrimRange WorkspaceTimelineVideoTrimRail::moved(
    const scene::SceneVideoTrimRange& origin, WorkspaceTimelineVideoTrimHandle handle,
    double proposal, double duration) {
    // The smallest length a move leaves is one grid step, or the whole source where that is
    // shorter.
    const double minimum = std::min(duration, WorkspaceTimelineVideoTrimTrack::kGrid);
    // Kept inside the source and in order, also where the range is shorter than the minimum (a
    // source of no length): the moved boundary stops at the other one or at the source's edge.
    const double start = origin.sourceStartSeconds;
    const double end = origin.sourceEndSeconds;
    // With the end at 5, a proposal of 7 stops one minimum before 5 and a proposal of -1 stops at
    // 0. The end boundary is handed back untouched.
    if (handle == Handle::sourceStart)
        return {std::clamp(std::min(end - minimum, proposal), 0.0, std::max(end, 0.0)), end};
    // The mirror case: with the start at 2, a proposal of 1 gives 2 plus the minimum, and anything
    // beyond the duration stops there. Taking min and max of start and duration keeps the clamp
    // bounds in order even if the start lies past the duration.
    if (handle == Handle::sourceEnd)
        return {start, std::clamp(std::max(start + minimum, proposal), std::min(start, duration),
                                  std::max(duration, start))};
    // The selection is not a boundary, so the range comes back unchanged.
    return origin;
}

// MARK: Bar

WorkspaceTimelineVideoTrimBar::WorkspaceTimelineVideoTrimBar(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
    setObjectName("workspace.timeline.videoTrimBar");
    // Hover depends on move events arriving with no button held.
    setMouseTracking(true);
    // The bar itself takes no focus. Its child elements do, and the keys they leave unhandled
    // travel up to keyPressEvent() here.
    setFocusPolicy(Qt::NoFocus);
    // The offset is in seconds, not pixels: how far the left edge of the selection stands from the
    // left edge of the rail.
    offset_ = new TimelineAnimatedValue(0, TimelineMotion::spring(), this);
    connect(offset_, &TimelineAnimatedValue::valueChanged, this, [this] {
        // The edges move under a pointer that may be standing still, so hover is worked out again
        // with each value of the spring.
        refreshHoverState();
        update();
    });
    // The spring has come to rest: the settled interaction ends, unless another took its place.
    connect(offset_, &TimelineAnimatedValue::finished, this, [this] {
        // springing_ is set only by settle(), so a finish signalled at any other time ends
        // nothing.
        if (!springing_)
            return;
        springing_ = false;
        if (interaction_ && interaction_->phase == Phase::settling)
            dropInteraction();
    });
    handleLevel_ = new TimelineAnimatedValue(0, TimelineMotion::quickState(), this);
    connect(handleLevel_, &TimelineAnimatedValue::valueChanged, this, [this] { update(); });
    selectionElement_ =
        new WorkspaceTimelineAccessibleMarker("workspace.timeline.videoTrimSelection", this);
    const auto handleAccess = [this](Handle handle) {
        // Reads the shown range rather than the committed one, so a reader hears the boundary move
        // during a drag.
        const auto boundary = [this, handle] {
            return handle == Handle::sourceStart ? shownTrim().sourceStartSeconds
                                                 : shownTrim().sourceEndSeconds;
        };
        return VideoTrimHandleElement::Access{
            [boundary] {
                return QString::fromStdString(WorkspaceTimelineTimecode::preciseString(boundary()));
            },
            [this, boundary] {
                // The boundary lies between 0 and the source duration, with one frame as its step:
                // 1/30 s at 30 frames a second.
                return widgets::AccessibleAdjustable::NumericValue{
                    boundary(), 0, duration_,
                    1.0 / WorkspaceTimelineVideoTrimRail::stepRate(frameRate_)};
            },
            [this, handle](int direction) {
                adjust(handle, direction / WorkspaceTimelineVideoTrimRail::stepRate(frameRate_));
            },
            [this, handle](double value) {
                // adjust() takes a difference, so the absolute value is turned into one against
                // the committed trim: from 2.0 to 3.5 is a delta of 1.5. adjust() refuses to run
                // during an interaction, so the shown and committed ranges agree whenever the edit
                // goes through.
                const double from = handle == Handle::sourceStart ? trim_.sourceStartSeconds
                                                                  : trim_.sourceEndSeconds;
                adjust(handle, value - from);
            }};
    };
    startElement_ = new VideoTrimHandleElement("workspace.timeline.videoTrimInPoint",
                                               handleAccess(Handle::sourceStart), this);
    endElement_ = new VideoTrimHandleElement("workspace.timeline.videoTrimOutPoint",
                                             handleAccess(Handle::sourceEnd), this);
    // Focus lands on these children and not on the bar, so eventFilter() is where the bar learns
    // which part has it.
    for (QWidget* part : {selectionElement_, startElement_, endElement_})
        part->installEventFilter(this);
    widgets::Localization::shared().track(this, [this] {
        // paintLabel() draws this accessible name as the title on the selection, so a change here
        // is also a change to the picture.
        setAccessibleName(widgets::localized("workspace.timeline.screenVideo"));
        selectionElement_->setAccessibleName(accessibleName());
        startElement_->setAccessibleName(widgets::localized("workspace.timeline.videoTrimInPoint"));
        endElement_->setAccessibleName(widgets::localized("workspace.timeline.videoTrimOutPoint"));
    });
}

WorkspaceTimelineVideoTrimBar::~WorkspaceTimelineVideoTrimBar() = default;

void WorkspaceTimelineVideoTrimBar::setState(double sourceDuration,
                                             const scene::SceneVideoTrimRange& trim,
                                             double frameRate, bool canEdit, bool isSelected) {
    // xForSeconds() divides by the duration, so a source of zero or negative length is treated as
    // one microsecond long.
    duration_ = std::max(sourceDuration, 0.000001);
    frameRate_ = frameRate;
    selected_ = isSelected;
    // A new trim may arrive in the middle of a drag, for instance in answer to onChanged. It does
    // not disturb the drag, which is shown from the interaction and computed from the origin
    // stored there.
    trim_ = trim;
    if (canEdit_ != canEdit) {
        canEdit_ = canEdit;
        // The selection and the handles are Tab stops while the bar is editable.
        for (QWidget* part : {selectionElement_, startElement_, endElement_})
            part->setFocusPolicy(canEdit_ ? Qt::TabFocus : Qt::NoFocus);
        // Editing stopped in the middle of a drag: the drag is abandoned.
        if (!canEdit_ && interaction_ && interaction_->phase == Phase::dragging) {
            // With the press forgotten, further moves of the held button count as plain hovering
            // and the release is not taken as a tap.
            pressed_ = false;
            dropInteraction();
            if (callbacks_.onCancel)
                callbacks_.onCancel();
        }
    }
    refreshHoverState();
    update();
}

void WorkspaceTimelineVideoTrimBar::setAudio(std::vector<double> samples, double volume) {
    // Comparing all the samples costs less than repainting the waveform each time the same audio
    // is handed over again.
    if (samples_ == samples && volume_ == volume)
        return;
    samples_ = std::move(samples);
    volume_ = volume;
    update();
}

const scene::SceneVideoTrimRange& WorkspaceTimelineVideoTrimBar::shownTrim() const {
    // While dragging or settling, the interaction's range wins; trim_ may still be the range from
    // before the edit.
    return interaction_ ? interaction_->trim : trim_;
}

double WorkspaceTimelineVideoTrimBar::displayedTimelineOffset() const {
    return interaction_ ? offset_->value() : 0.0;
}

void WorkspaceTimelineVideoTrimBar::setRail(double railWidth, double visibleOffset) {
    // The rail may be wider than the widget, and visibleOffset is the length of rail hidden to the
    // left. With an offset of 500, widget x = 20 is rail x = 520.
    if (railWidth_ == railWidth && visibleOffset_ == visibleOffset)
        return;
    railWidth_ = railWidth;
    visibleOffset_ = visibleOffset;
    refreshAccessibleElements();
    update();
}

double WorkspaceTimelineVideoTrimBar::railWidth() const {
    // Until a positive rail width is set, the widget's own width stands in. The result is at least
    // 1, since it is used as a divisor.
    return railWidth_ > 0 ? std::max(railWidth_, 1.0) : double(std::max(width(), 1));
}

double WorkspaceTimelineVideoTrimBar::xForSeconds(double seconds) const {
    // The whole source spans the whole rail: 60 s on a rail of 600 give 10 points a second.
    return railWidth() * seconds / duration_;
}

double WorkspaceTimelineVideoTrimBar::startX() const {
    // At rest the selection begins at the left edge of the rail wherever the in-point lies in the
    // source. Only a moved in-point shifts it, and only while its interaction lasts.
    return xForSeconds(displayedTimelineOffset());
}

double WorkspaceTimelineVideoTrimBar::endX() const {
    const scene::SceneVideoTrimRange& shown = shownTrim();
    // With 60 s on a rail of 600, a trim of 10 to 40 s reaches from 0 to 300. Dragging the
    // in-point to 15 shifts the start to 50 and shortens the length to 250, so the right edge
    // stays at 300.
    return startX() + xForSeconds(shown.sourceEndSeconds - shown.sourceStartSeconds);
}

QRectF WorkspaceTimelineVideoTrimBar::selectionRect() const {
    const double railHeight = std::max(4, height());
    // Two points of air above and below, capped at 46 high: a bar of height 20 gives 16, and one
    // of height 100 gives 46, centred.
    const double h = std::min(std::max(4.0, railHeight - 4), 46.0);
    return {startX(), (railHeight - h) / 2, std::max(1.0, endX() - startX()), h};
}

bool WorkspaceTimelineVideoTrimBar::presentsTrimHandles() const {
    // An interaction that is settling does not present the handles by itself; then the hover alone
    // decides.
    return selectionHovering_ || hovered_.has_value() ||
           (interaction_ && interaction_->phase == Phase::dragging);
}

double WorkspaceTimelineVideoTrimBar::handleOpacity() const {
    return handleLevel_->value();
}

void WorkspaceTimelineVideoTrimBar::refreshHandleVisibility() {
    handleLevel_->animateTo(canEdit_ && presentsTrimHandles() ? 1 : 0);
    setCursor(canEdit_ && hovered_ ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void WorkspaceTimelineVideoTrimBar::refreshHoverState() {
    const bool dragging = interaction_ && interaction_->phase == Phase::dragging;
    if (!lastHoverX_) {
        selectionHovering_ = false;
        // During a drag the grabbed handle stays the hovered one, even when the pointer runs ahead
        // of a boundary that has reached its limit.
        if (!dragging)
            hovered_.reset();
    } else {
        const double x = *lastHoverX_;
        selectionHovering_ = startX() <= x && x <= endX();
        if (!dragging)
            hovered_ =
                WorkspaceTimelineVideoTrimRail::nearestHandle(x, startX(), endX(), railWidth());
    }
    // Both refreshes read the state just worked out, so they come last.
    refreshHandleVisibility();
    refreshAccessibleElements();
}

void WorkspaceTimelineVideoTrimBar::refreshAccessibleElements() {
    const scene::SceneVideoTrimRange& shown = shownTrim();
    const auto precise = [](double seconds) {
        return QString::fromStdString(WorkspaceTimelineTimecode::preciseString(seconds));
    };
    // The selection reads "start – end, length"; each handle reads its own boundary.
    const QString value = precise(shown.sourceStartSeconds) + QString::fromUtf8(" \u2013 ") +
                          precise(shown.sourceEndSeconds) + ", " +
                          precise(shown.sourceEndSeconds - shown.sourceStartSeconds);
    setAccessibleDescription(value);
    selectionElement_->setAccessibleDescription(value);
    // The handles read their boundaries as their values; a reader is told they changed.
    for (QWidget* part : {startElement_, endElement_}) {
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent changed(
                part, part == startElement_ ? shown.sourceStartSeconds : shown.sourceEndSeconds);
            // The event lives on the stack, which is enough because updateAccessibility() uses it
            // before returning.
            QAccessible::updateAccessibility(&changed);
        }
    }
    // Widget coordinates: the rail x less the part of the rail left of the widget.
    const QRectF selection = selectionRect().translated(-visibleOffset_, 0);
    // The elements are at least 28 high and centred on the bar, so a bar of height 20 gives a top
    // of -4. Each handle is also 28 wide however short the selection is.
    const double touch = std::max(28, height());
    const double top = (std::max(4, height()) - touch) / 2;
    selectionElement_->setGeometry(
        QRectF(selection.left(), top, selection.width(), touch).toAlignedRect());
    const auto handle = [&](double boundaryX) {
        const double centre = WorkspaceTimelineVideoTrimRail::handleCentre(boundaryX, railWidth());
        return QRectF(centre - 14 - visibleOffset_, top, 28, touch).toAlignedRect();
    };
    startElement_->setGeometry(handle(startX()));
    endElement_->setGeometry(handle(endX()));
}

void WorkspaceTimelineVideoTrimBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshAccessibleElements();
}

void WorkspaceTimelineVideoTrimBar::dropInteraction() {
    springing_ = false;
    // The interaction goes before the offset jumps, so a refresh set off by the jump already sees
    // the committed trim. The owner is not told here: callers that abandon an edit call onCancel
    // themselves, and a settled one has already reported onEnded.
    interaction_.reset();
    offset_->jumpTo(0);
    refreshHoverState();
    update();
}

void WorkspaceTimelineVideoTrimBar::cancelInteraction(bool clearsHover) {
    if (clearsHover) {
        // The hover is cleared before dropInteraction(), whose refresh would otherwise bring it
        // back from the last pointer position.
        hovered_.reset();
        railHovering_ = false;
        selectionHovering_ = false;
        lastHoverX_.reset();
        focused_.reset();
    }
    pressed_ = false;
    dropInteraction();
    if (callbacks_.onCancel)
        callbacks_.onCancel();
}

void WorkspaceTimelineVideoTrimBar::adjust(Handle handle, double delta) {
    // Steps from the keyboard or a reader are refused while a drag or its spring is running, as
    // they start from the committed trim.
    if (!canEdit_ || interaction_ || handle == Handle::selection)
        return;
    const double boundary =
        handle == Handle::sourceStart ? trim_.sourceStartSeconds : trim_.sourceEndSeconds;
    // Snapping comes before moved(), so the minimum length is applied to the snapped time and has
    // the last word.
    const double target = WorkspaceTimelineVideoTrimRail::snappedTime(
        std::clamp(boundary + delta, 0.0, duration_), duration_, frameRate_);
    const scene::SceneVideoTrimRange range =
        WorkspaceTimelineVideoTrimRail::moved(trim_, handle, target, duration_);
    // One change followed at once by its end makes the step a complete edit. trim_ is left alone;
    // the bar shows the result when the owner passes it back through setState().
    if (callbacks_.onChanged)
        callbacks_.onChanged(range, handle);
    if (callbacks_.onEnded)
        callbacks_.onEnded(range, handle);
}

double WorkspaceTimelineVideoTrimBar::proposal(double pointerX) const {
    // Needs a running interaction, since the optional is read without a test.
    const Interaction& running = *interaction_;
    const double originBoundary = running.handle == Handle::sourceEnd
                                      ? running.origin.sourceEndSeconds
                                      : running.origin.sourceStartSeconds;
    // Measured from the press and not from the pointer itself, so a handle caught off its centre
    // does not jump. With 60 s on a rail of 600, a press at 100 and a pointer at 130 add 3 s to
    // the original boundary.
    return std::clamp(originBoundary + duration_ * (pointerX - pressX_) / railWidth(), 0.0,
                      duration_);
}

void WorkspaceTimelineVideoTrimBar::settle(const scene::SceneVideoTrimRange& range) {
    // Works on a copy, because interaction_ is either replaced or reset below while the handle is
    // still needed for onEnded. An interaction must be running.
    Interaction settled = *interaction_;
    settled.phase = Phase::settling;
    settled.trim = range;
    settled.timelineStartSeconds =
        settled.handle == Handle::sourceStart
            ? range.sourceStartSeconds - settled.origin.sourceStartSeconds
            : 0.0;
    const Handle handle = settled.handle;
    const double offset = settled.timelineStartSeconds;
    springing_ = false;
    // Places the edge where the snapped boundary puts it, so the spring starts from there and not
    // from the raw pointer position.
    offset_->jumpTo(offset);
    if (handle == Handle::sourceStart && std::fabs(offset) > 0.000001 &&
        !widgets::Motion::isReduced()) {
        // The selection slides back to the rail's left edge, where the kept range starts playing.
        settled.timelineStartSeconds = 0;
        // The interaction lives on through the slide and keeps the released range on show; the
        // finished signal of the spring drops it.
        interaction_ = settled;
        springing_ = true;
        offset_->animateTo(0);
    } else {
        // With the end handle, no real shift or reduced motion there is nothing to slide, so the
        // interaction ends at once.
        interaction_.reset();
        offset_->jumpTo(0);
    }
    refreshHoverState();
    update();
    // Called last, when the bar's own state is complete, so an owner may call setState() from
    // here.
    if (callbacks_.onEnded)
        callbacks_.onEnded(range, handle);
}

void WorkspaceTimelineVideoTrimBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !canEdit_)
        return QWidget::mousePressEvent(event);
    // The press only records where it happened. Whether it is a tap or a drag is decided by later
    // moves, and the owner hears nothing yet.
    pressed_ = true;
    moved_ = false;
    pressX_ = railX(event->position().x());
    event->accept();
}

void WorkspaceTimelineVideoTrimBar::mouseMoveEvent(QMouseEvent* event) {
    const double x = railX(event->position().x());
    railHovering_ = true;
    lastHoverX_ = x;
    if (!pressed_) {
        refreshHoverState();
        update();
        return;
    }
    // Once the pointer has travelled a full point the gesture is no longer a tap, even if it
    // returns to where it started.
    if (std::fabs(x - pressX_) >= 1)
        moved_ = true;
    if (!canEdit_ || !moved_)
        return;
    if (!interaction_) {
        // The handle is chosen by where the button went down, not by where the pointer is now. A
        // press in the middle of the selection finds none, so moving from there drags nothing.
        const auto handle =
            WorkspaceTimelineVideoTrimRail::nearestHandle(pressX_, startX(), endX(), railWidth());
        if (!handle)
            return;
        springing_ = false;
        // The first range is the fixed origin, the second the running one. Each move is computed
        // afresh from the origin, so nothing accumulates over a long drag.
        interaction_ = Interaction{Phase::dragging, *handle, trim_, trim_, 0};
        offset_->jumpTo(0);
        hovered_ = handle;
        focusPart(*handle);
        // focusPart() uses the mouse focus reason, for which eventFilter() reports no selection,
        // so it is reported here.
        if (callbacks_.onSelect)
            callbacks_.onSelect();
    }
    // A drag that began while the last release was still settling is ignored.
    if (!interaction_ || interaction_->phase != Phase::dragging)
        return;
    // The range follows the pointer freely during the drag; snapping to a frame waits for the
    // release.
    const scene::SceneVideoTrimRange range = WorkspaceTimelineVideoTrimRail::moved(
        interaction_->origin, interaction_->handle, proposal(x), duration_);
    // Stored before the offset jumps, because a change of the offset refreshes hover from the
    // shown range and would otherwise mix the new offset with the old length.
    interaction_->trim = range;
    interaction_->timelineStartSeconds =
        interaction_->handle == Handle::sourceStart
            ? range.sourceStartSeconds - interaction_->origin.sourceStartSeconds
            : 0.0;
    offset_->jumpTo(interaction_->timelineStartSeconds);
    refreshHoverState();
    update();
    if (callbacks_.onChanged)
        callbacks_.onChanged(range, interaction_->handle);
}

void WorkspaceTimelineVideoTrimBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    const double x = railX(event->position().x());
    const bool overRail = rect().contains(event->position().toPoint());
    if (interaction_ && interaction_->phase == Phase::dragging) {
        const Handle handle = interaction_->handle;
        // Computed again from the release position and snapped; moved() then restores the minimum
        // length if snapping brought the boundaries too close.
        const double boundary =
            WorkspaceTimelineVideoTrimRail::snappedTime(proposal(x), duration_, frameRate_);
        settle(WorkspaceTimelineVideoTrimRail::moved(interaction_->origin, handle, boundary,
                                                     duration_));
        // settle() has just worked the hover out again, so the handle is released after it. The
        // next move or spring value decides anew.
        hovered_.reset();
        if (!overRail) {
            selectionHovering_ = false;
            railHovering_ = false;
            lastHoverX_.reset();
        }
        refreshHandleVisibility();
        return;
    }
    // A press that moved without catching a handle does nothing on release.
    if (moved_)
        return;
    // A tap: near a boundary it focuses that handle; on the selection it scrubs to the tapped
    // time within the kept range.
    if (const auto handle =
            WorkspaceTimelineVideoTrimRail::nearestHandle(x, startX(), endX(), railWidth())) {
        if (callbacks_.onSelect)
            callbacks_.onSelect();
        focusPart(*handle);
        update();
        return;
    }
    if (x < startX() || x > endX())
        return;
    if (callbacks_.onSelect)
        callbacks_.onSelect();
    focusPart(Handle::selection);
    update();
    if (callbacks_.onScrubRequested) {
        const scene::SceneVideoTrimRange& shown = shownTrim();
        const double length = shown.sourceEndSeconds - shown.sourceStartSeconds;
        // Time counts from the start of the kept range, not of the source. With 60 s on a rail of
        // 600 and a trim of 10 to 40 s, a tap at x = 120 asks for 12 s, which is 22 s in the
        // source.
        const double t = x * duration_ / railWidth() - displayedTimelineOffset();
        callbacks_.onScrubRequested(std::clamp(t, 0.0, length));
    }
}

void WorkspaceTimelineVideoTrimBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        pressed_ = false;
        dropInteraction();
        if (callbacks_.onCancel)
            callbacks_.onCancel();
        // Cleared before the focus itself, so the focus-out that follows finds nothing left to
        // reset.
        focused_.reset();
        hovered_.reset();
        // If the pointer is still over the rail its position is kept, and the refresh below
        // restores the hover from it.
        if (!railHovering_) {
            selectionHovering_ = false;
            lastHoverX_.reset();
        }
        // Only focus held by one of the bar's own children is given up; focus elsewhere in the
        // window is left alone.
        if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && isAncestorOf(focus))
            focus->clearFocus();
        refreshHoverState();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && canEdit_ && focused_ &&
        *focused_ != Handle::selection) {
        const double frames = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
        // One frame, or ten with Shift: Shift+Left at 30 frames a second is -10/30, about -0.333
        // s. With the selection focused the arrows are not taken and go on to the base class.
        const double delta = (event->key() == Qt::Key_Left ? -frames : frames) /
                             WorkspaceTimelineVideoTrimRail::stepRate(frameRate_);
        adjust(*focused_, delta);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* WorkspaceTimelineVideoTrimBar::partElement(Handle part) const {
    switch (part) {
        case Handle::sourceStart:
            return startElement_;
        case Handle::sourceEnd:
            return endElement_;
        case Handle::selection:
            break;
    }
    return selectionElement_;
}

void WorkspaceTimelineVideoTrimBar::focusPart(Handle part) {
    // Set directly as well as through the focus event, because in an inactive window Qt delivers
    // that event only once the window is activated.
    focused_ = part;
    partElement(part)->setFocus(Qt::MouseFocusReason);
}

bool WorkspaceTimelineVideoTrimBar::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::FocusOut)
        return QWidget::eventFilter(watched, event);
    std::optional<Handle> part;
    // Finds which part the watched object is; an object that is none of the three leaves the
    // optional empty.
    for (const Handle each : {Handle::selection, Handle::sourceStart, Handle::sourceEnd})
        if (watched == partElement(each))
            part = each;
    if (!part)
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::FocusIn) {
        focused_ = part;
        // A part reached by the keyboard or a reader addresses the bar; a pointer already did,
        // and a focus the window only gives back on activation addresses nothing.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool addressed = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                               reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
        if (addressed && callbacks_.onSelect)
            callbacks_.onSelect();
    } else if (focused_ == part) {
        // Only the part that still counts as focused is cleared. When focusPart() moves from one
        // handle to the other, focused_ already names the new one as the old one reports its loss.
        focused_.reset();
    }
    update();
    return QWidget::eventFilter(watched, event);
}

void WorkspaceTimelineVideoTrimBar::leaveEvent(QEvent* event) {
    railHovering_ = false;
    selectionHovering_ = false;
    lastHoverX_.reset();
    if (!(interaction_ && interaction_->phase == Phase::dragging))
        hovered_.reset();
    refreshHandleVisibility();
    update();
    QWidget::leaveEvent(event);
}

void WorkspaceTimelineVideoTrimBar::changeEvent(QEvent* event) {
    // Another window or application took over: whatever the pointer was doing is abandoned.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() &&
        (interaction_ || pressed_))
        cancelInteraction(true);
    QWidget::changeEvent(event);
}

void WorkspaceTimelineVideoTrimBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn in rail coordinates. Of a rail wider than the widget only the part on screen is drawn,
    // with a margin that keeps the rounded ends of longer shapes out of sight.
    painter.translate(-visibleOffset_, 0);
    // Larger than the greatest corner radius of 12, so the rounded end of a cropped shape falls
    // outside the widget. With an offset of 500 and a width of 800, drawing runs from 468 to 1332.
    constexpr double kMargin = 32;
    const double from = visibleOffset_ - kMargin;
    const double to = visibleOffset_ + width() + kMargin;
    const auto onScreen = [&](const QRectF& r) {
        const double left = std::max(r.left(), from);
        const double right = std::min(r.right(), to);
        // A shape wholly off screen comes out with a width of 0, which the tests below use to skip
        // it.
        return QRectF(left, r.top(), std::max(right - left, 0.0), r.height());
    };
    const QRectF rail = onScreen(QRectF(0, 0, railWidth(), std::max(height(), 4)));
    painter.fillRect(rail, WorkspaceTimelineTrackSurface::lane(rail));

    const bool dragging = interaction_ && interaction_->phase == Phase::dragging;
    const bool hovering = selectionHovering_ || hovered_.has_value();
    const scene::SceneVideoTrimRange& shown = shownTrim();
    const double length = shown.sourceEndSeconds - shown.sourceStartSeconds;
    const QRectF selection = selectionRect();
    const QRectF visibleSelection = onScreen(selection);
    if (visibleSelection.width() > 0) {
        // At most 12, and no more than half of any side, so a very short selection still gets a
        // valid rounded shape.
        const double radius = std::min(
            {selection.width() / 2, selection.height() / 2, 12.0, visibleSelection.width() / 2});
        QPainterPath selectionShape;
        selectionShape.addRoundedRect(visibleSelection, radius, radius);
        const QColor fill = dragging   ? Palette::timelineVideoSelected()
                            : hovering ? Palette::timelineVideoHover()
                                       : Palette::timelineVideo();
        painter.fillPath(selectionShape,
                         WorkspaceTimelineTrackSurface::primary(fill, visibleSelection));

        // The video's own sound under the kept range: its source from the in-point on, spread
        // over the selection's length; only the stretch on screen is drawn.
        const QRectF soundArea = selection.adjusted(4, 0, -4, 0);
        const QRectF visibleSound = onScreen(soundArea);
        // An empty trim has a length of 0 and draws no sound.
        if (!samples_.empty() && soundArea.width() > 0 && visibleSound.width() > 0 && length > 0) {
            const double secondsPerPoint = length / soundArea.width();
            WorkspaceTimelineAudioPresentation sound;
            sound.waveformSamples = samples_;
            sound.sourceDurationSeconds = duration_;
            // Skips the sound hidden to the left. With the in-point at 10 s, 0.1 s per point and
            // 100 points of the area off screen, drawing starts at 20 s in the source.
            sound.sourceStartSeconds = shown.sourceStartSeconds +
                                       (visibleSound.left() - soundArea.left()) * secondsPerPoint;
            sound.volume = volume_;
            painter.save();
            // Keeps the waveform inside the rounded corners; the restore lifts the clip before the
            // bevel and focus ring are drawn.
            painter.setClipPath(selectionShape);
            WorkspaceTimelineAudioWaveformView::paint(painter, visibleSound, sound,
                                                      visibleSound.width() * secondsPerPoint);
            painter.restore();
        }
        WorkspaceTimelineTrackBevel{radius, Palette::timelineVideoOutline(), hovering,
                                    selected_ || focused_ == Handle::selection, dragging}
            .paint(painter, visibleSelection);
        widgets::paintFocusRing(painter, *selectionElement_, visibleSelection, radius);
        // The label gets the whole selection and not the cropped one, so it stays centred while
        // the rail scrolls.
        paintLabel(painter, selection, length);
    }

    // A capsule inside each boundary, faded in while the handles are presented.
    const double level = std::clamp(handleOpacity(), 0.0, 1.0);
    if (level > 0) {
        QColor handle = Palette::timelineTextPrimary();
        handle.setAlphaF(float(0.96 * level));
        painter.setPen(Qt::NoPen);
        painter.setBrush(handle);
        const double h = std::max(2.0, std::min(selection.height() - 4.0, 30.0));
        // 6.5 in from each edge, or a third of the width when the selection is under 19.5 wide, so
        // the two capsules cannot cross: a width of 12 puts them at 4 and 8.
        const double inward = std::min(selection.width() / 3, 6.5);
        const double middle = std::max(height(), 4) / 2.0;
        for (double x : {selection.left() + inward, selection.right() - inward})
            if (x >= from && x <= to)
                painter.drawRoundedRect(QRectF(x - 1.5, middle - h / 2, 3, h), 1.5, 1.5);
    }
    // The handle the keyboard is on is ringed round its capsule, shown or not.
    {
        // The same measures as for the capsules above. The two must change together, or the rings
        // no longer sit round them.
        const double h = std::max(2.0, std::min(selection.height() - 4.0, 30.0));
        const double inward = std::min(selection.width() / 3, 6.5);
        const double middle = std::max(height(), 4) / 2.0;
        const auto ring = [&](double x) { return QRectF(x - 5, middle - h / 2 - 3, 10, h + 6); };
        widgets::paintFocusRing(painter, *startElement_, ring(selection.left() + inward), 5);
        widgets::paintFocusRing(painter, *endElement_, ring(selection.right() - inward), 5);
    }
}

void WorkspaceTimelineVideoTrimBar::paintLabel(QPainter& painter, const QRectF& selection,
                                               double length) const {
    // The kept length, with the title and a clock when there is room, centred on the whole
    // selection; drawn only when it is near the screen.
    if (selection.height() < 28 || selection.width() < 36)
        return;
    const auto nearScreen = [&](const QRectF& r) {
        return r.right() >= visibleOffset_ && r.left() <= visibleOffset_ + width();
    };
    const QString time =
        QString::fromStdString(WorkspaceTimelineTimecode::wholeSecondDurationString(length));
    if (selection.width() < 144) {
        if (!nearScreen(selection))
            return;
        QColor ink(Qt::white);
        ink.setAlphaF(0.9);
        painter.setPen(ink);
        QFont font = widgets::Typography::font(11, QFont::Medium);
        // Shrinks to 0.8 of its size rather than clipping.
        if (QFontMetricsF(font).horizontalAdvance(time) > selection.width())
            font.setPointSizeF(font.pointSizeF() * 0.8);
        painter.setFont(font);
        painter.drawText(selection, Qt::AlignCenter, time);
        return;
    }
    // A column as wide as the selection's inside, but never wider than any text it holds.
    const double columnWidth = std::min(selection.width() - 40, 2048.0);
    const QRectF column(selection.center().x() - columnWidth / 2, selection.top(), columnWidth,
                        selection.height());
    // Tests the centred column and not the selection: a long selection can fill the screen while
    // its middle, where the text goes, is far away.
    if (!nearScreen(column))
        return;
    const QFont titleFont = widgets::Typography::font(12, QFont::Medium);
    const QFont timeFont = widgets::Typography::font(13, QFont::Medium);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double timeHeight = QFontMetricsF(timeFont).height();
    // Title, a gap of 2 and the time row are centred as one block.
    const double top = column.center().y() - (titleHeight + 2 + timeHeight) / 2;
    QColor title(Qt::white);
    title.setAlphaF(0.62);
    painter.setPen(title);
    painter.setFont(titleFont);
    painter.drawText(
        QRectF(column.left(), top, column.width(), titleHeight), Qt::AlignCenter,
        QFontMetricsF(titleFont).elidedText(accessibleName(), Qt::ElideRight, column.width()));
    const double iconSide = 12;
    const double timeWidth = QFontMetricsF(timeFont).horizontalAdvance(time);
    // Clock, a gap of 4 and the time are centred together, so the row is placed by the measured
    // width of the text.
    const double rowLeft = column.center().x() - (iconSide + 4 + timeWidth) / 2;
    const double rowTop = top + titleHeight + 2;
    widgets::Icons::icon("clock", Qt::white)
        .paint(&painter,
               QRectF(rowLeft, rowTop + (timeHeight - iconSide) / 2, iconSide, iconSide).toRect());
    painter.setPen(Qt::white);
    painter.setFont(timeFont);
    painter.drawText(QRectF(rowLeft + iconSide + 4, rowTop, timeWidth + 1, timeHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, time);
}

}  // namespace mirel::timeline
