/*
 * Draws the ruler and grid, places the duration bar, clips, trim bar and pointers over them, and
 * turns pointer, wheel and drag input into calls on the timeline model and the trim track. Both
 * answer through change signals: a new presentation version leads to relayout(), another change
 * just to presentTime(). Content x is a time's place at the current scale; widget x is content x
 * less scrollOffset_, which relayout() applies to the children. Previews and queued scrubs bridge
 * the time until the model has taken an edit.
 */
#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"

#include <QGraphicsOpacityEffect>
#include <QHideEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineAudioPresenting.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineTolerances.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineVideoTrimTrack.h"
#include "Mirel/Timeline/Playback/WorkspacePlaybackPresentationClock.h"
#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineAccessibleMarker.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineClipNameEditor.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineClipView.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineDurationBar.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineInsertionLane.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineTrackComponents.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineVideoTrimBar.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineVideoTrimStatusView.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineMotion.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;
// Distance the playhead is kept from either edge of the view when it is revealed.
// revealPlayheadIfNeeded() gives up at widths up to 88, twice this margin, where the two margins
// would meet.
constexpr double kRevealMargin = 44;
constexpr double kAutoscrollZone = 32;
constexpr double kAutoscrollTopSpeed = 720;
// Seconds per step. It has to match the 16 ms interval given to autoscroll_, or the scroll speed
// is no longer the one computed.
constexpr double kAutoscrollTick = 0.016;

// A span of content [left, left + width] cut to the visible range: the part's left edge in
// content x and its width (none when nothing of it shows).
std::optional<std::pair<double, double>> trackViewVisibleSpan(double left, double width,
                                                              double scroll, double viewport) {
    // Content from 20 to 520 in a view of 300 scrolled by 100 shows from 100 to 400, so the result
    // is (100, 300).
    const double from = std::max(left, scroll);
    const double to = std::min(left + width, scroll + viewport);
    if (to <= from)
        return std::nullopt;
    return std::make_pair(from, to - from);
}

// Fades a part of the animation track while it comes in or leaves; at full opacity the part
// paints directly again, without the effect's off-screen pass.
void trackViewSetFade(QWidget* part, double opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(part->graphicsEffect());
    if (opacity >= 1) {
        if (effect != nullptr)
            part->setGraphicsEffect(nullptr);
        return;
    }
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(part);
        part->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::max(opacity, 0.0));
}
}  // namespace

// The skimmer and the playhead over every track; it takes no pointer input. A pointer that moves
// repaints only the strips it leaves and enters: the overlay is transparent, so each repainted
// pixel repaints the tracks beneath it too.
class WorkspaceTimelinePointerOverlay final : public QWidget {
public:
    WorkspaceTimelinePointerOverlay(WorkspaceTimelineModel& model, WorkspaceTimelineTrackView& view)
        : QWidget(&view), model_(model), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // Repaints what moved since the last call: the old and new strips of each pointer.
    void refresh() {
        // These are widget positions, the same ones paintEvent() reaches through its translation,
        // so a scroll counts as a move as well as a change of time.
        const std::optional<double> playhead = view_.xForTime(playheadTime());
        const std::optional<double> skimmer =
            skimmerTime() ? std::optional<double>(view_.xForTime(*skimmerTime())) : std::nullopt;
        // Strips run the full height, so a new height makes the remembered ones useless and the
        // whole overlay is repainted; the initial -1 forces this on the first call.
        if (height() != shownHeight_) {
            shownHeight_ = height();
            update();
        } else {
            QRegion dirty;
            for (const auto& [shown, now] :
                 {std::pair{shownPlayhead_, playhead}, std::pair{shownSkimmer_, skimmer}}) {
                if (shown == now)
                    continue;
                for (const std::optional<double>& x : {shown, now})
                    if (x && std::isfinite(*x))
                        dirty += strip(*x);
            }
            if (!dirty.isEmpty())
                update(dirty);
        }
        shownPlayhead_ = playhead;
        shownSkimmer_ = skimmer;
    }

    // The columns a pointer at widget x covers: its line and its head, with the antialiased edge.
    QRect strip(double x) const {
        // For x = 100.4 the strip starts at 92 and is 17 wide, covering columns 92 to 108.
        const int left = static_cast<int>(std::floor(x)) - kStripHalfWidth;
        return QRect(left, 0, 2 * kStripHalfWidth + 1, height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const WorkspaceTimelineGeometry g = view_.geometry();
        painter.translate(-view_.scrollOffset(), 0);
        if (const std::optional<double> skimmed = skimmerTime()) {
            QColor skim = Palette::timelineMuted();
            skim.setAlphaF(0.72f);
            WorkspaceTimelineRuler::paintPointer(painter, g.contentX(*skimmed), height(), skim,
                                                 true);
        }
        WorkspaceTimelineRuler::paintPointer(painter, g.contentX(playheadTime()), height(),
                                             Palette::timelinePlayhead(), false);
    }

private:
    // The head is 12 pt wide at most; 8 on each side leaves room for the antialiasing.
    static constexpr int kStripHalfWidth = 8;

    // While playing the playhead follows the clock's exact frame time.
    double playheadTime() const {
        return model_.isPlaying() ? model_.playbackCoordinator().presentationClock().time()
                                  : model_.currentTime();
    }
    // There is no skimmer during playback, even if the model still holds a time for it.
    std::optional<double> skimmerTime() const {
        return model_.isPlaying() ? std::nullopt : model_.skimmerTime();
    }

    WorkspaceTimelineModel& model_;
    WorkspaceTimelineTrackView& view_;
    int shownHeight_ = -1;
    std::optional<double> shownPlayhead_;
    std::optional<double> shownSkimmer_;
};

// The last known model values are taken at construction, so the first change signal is compared
// with real ones. The children and both animated values have to exist before the closing
// relayout(), which uses them without a test; the trim widgets may still be null then.
WorkspaceTimelineTrackView::WorkspaceTimelineTrackView(WorkspaceTimelineModel& model,
                                                       QWidget* parent)
    : QWidget(parent),
      model_(model),
      lastZoom_(model.zoom()),
      lastTime_(model.currentTime()),
      lastCanvasDuration_(model.canvasDuration()),
      lastPending_(model.hasPendingTimelineMutation()) {
    setObjectName("workspace.timeline.tracks");
    widgets::Localization::shared().track(
        this, [this] { setAccessibleName(widgets::localized("workspace.timeline.title")); });
    setMouseTracking(true);
    // Qt does not clear the background of an opaque widget, so paintEvent() has to fill the
    // repainted area itself, which it does before drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(static_cast<int>(kAnimationTrackTop + kAnimationTrackHeight));
    reveal_ = new TimelineAnimatedValue(1, TimelineMotion::trackReveal(), this);
    expansion_ = new TimelineAnimatedValue(1, TimelineMotion::spring(), this);
    for (TimelineAnimatedValue* value : {reveal_, expansion_})
        connect(value, &TimelineAnimatedValue::valueChanged, this,
                &WorkspaceTimelineTrackView::relayout);

    durationBar_ = new WorkspaceTimelineDurationBar(this);
    // relayout() moves and resizes the bar during its own drag, so positions arrive in global
    // coordinates and are mapped to this view, which stays still.
    durationBar_->onChanged = [this](QPointF global, double translation) {
        updateDurationDrag(mapFromGlobal(global).x(), translation);
    };
    durationBar_->onEnded = [this](QPointF global) { endDurationDrag(mapFromGlobal(global).x()); };
    durationBar_->onTap = [this] { deselectVideoTrimTrack(); };
    lane_ = new WorkspaceTimelineInsertionLane(model_, this);
    unsupportedHint_ = new QLabel(this);
    unsupportedHint_->setObjectName("workspace.timeline.unsupportedHint");
    unsupportedHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    unsupportedHint_->setFont(widgets::Typography::metadata());
    QPalette hintColors = unsupportedHint_->palette();
    hintColors.setColor(QPalette::WindowText, Palette::textSecondary());
    unsupportedHint_->setPalette(hintColors);
    widgets::Localization::shared().track(unsupportedHint_, [this] {
        unsupportedHint_->setText(widgets::localized("workspace.timeline.unsupportedHint"));
        unsupportedHint_->adjustSize();
    });
    unsupportedHint_->hide();
    pointers_ = new WorkspaceTimelinePointerOverlay(model_, *this);
    // The lines it draws are read through the playhead's and skimmer's own elements.
    widgets::markAccessibleHidden(pointers_);
    playheadElement_ = new WorkspaceTimelineAccessibleMarker("workspace.timeline.playhead", this);
    skimmerElement_ = new WorkspaceTimelineAccessibleMarker("workspace.timeline.skimmer", this);
    widgets::Localization::shared().track(this, [this] {
        playheadElement_->setAccessibleName(widgets::localized("workspace.timeline.playhead"));
        skimmerElement_->setAccessibleName(widgets::localized("workspace.timeline.skimmer"));
    });
    for (QWidget* child : std::initializer_list<QWidget*>{durationBar_, lane_})
        watch(child);

    autoscroll_ = new QTimer(this);
    autoscroll_->setInterval(16);
    autoscroll_->setTimerType(Qt::PreciseTimer);
    connect(autoscroll_, &QTimer::timeout, this,
            &WorkspaceTimelineTrackView::autoscrollDurationDrag);

    connect(&model_, &WorkspaceTimelineModel::changed, this,
            &WorkspaceTimelineTrackView::modelChanged);
    // The clock drives the reveal during playback; modelChanged() does it the rest of the time, so
    // the two do not both scroll.
    connect(&model_.playbackCoordinator().presentationClock(),
            &WorkspacePlaybackPresentationClock::timeChanged, this, [this](double time) {
                if (model_.isPlaying())
                    revealPlayheadIfNeeded(time);
                presentTime();
            });
    relayout();
}

WorkspaceTimelineTrackView::~WorkspaceTimelineTrackView() = default;

void WorkspaceTimelineTrackView::watch(QWidget* child) {
    // Lets eventFilter() see the child's mouse events even when the child accepts them and they
    // would not travel up to this view.
    child->installEventFilter(this);
}

double WorkspaceTimelineTrackView::presentedDuration() const {
    // The preview stands in for the model's duration during a duration drag and, after release,
    // until the model has caught up.
    return std::max(durationPreview_ ? *durationPreview_ : model_.canvasDuration(), 0.0);
}

double WorkspaceTimelineTrackView::videoTrackDuration() const {
    // A known video length wins over the project's, raised to at least kGrid so that the rail has
    // some length; without one the project's length is used.
    if (showsVideoTrack())
        if (const auto duration = trimTrack_->loadedDuration())
            return std::max(*duration, WorkspaceTimelineVideoTrimTrack::kGrid);
    return presentedDuration();
}

double WorkspaceTimelineTrackView::scrollDuration() const {
    // The longer of the two sets the content width: a 10 s project with a 25 s video scrolls over
    // 25 s.
    return std::max(presentedDuration(), videoTrackDuration());
}

WorkspaceTimelineGeometry WorkspaceTimelineTrackView::geometry() const {
    // Zoom 1 is 150 points per second, zoom 2 is 300. preserveZoomAnchor() repeats the factor for
    // the old zoom, so the two have to change together.
    return {scrollDuration(), model_.zoom() * 150, double(width())};
}

double WorkspaceTimelineTrackView::maximumScrollOffset() const {
    const WorkspaceTimelineGeometry g = geometry();
    return std::max(std::max(g.viewportWidth, g.contentWidth()) - width(), 0.0);
}

void WorkspaceTimelineTrackView::scrollTo(double offset) {
    const double clamped = std::min(std::max(offset, 0.0), maximumScrollOffset());
    if (clamped == scrollOffset_)
        return;
    scrollOffset_ = clamped;
    relayout();
}

double WorkspaceTimelineTrackView::xForTime(double time) const {
    return geometry().contentX(time) - scrollOffset_;
}

double WorkspaceTimelineTrackView::timeAtX(double x) const {
    return geometry().time(x + scrollOffset_);
}

void WorkspaceTimelineTrackView::revealPlayheadIfNeeded(double time) {
    if (userScrolling_ || width() <= 88)
        return;
    // A trim handle's drag moves the playhead to the dragged boundary, which may lie off screen
    // (past the project's end it stops there): scrolling then would pull the rail from under the
    // pointer, so the playhead is revealed only once the drag is released.
    if (trimBar_ != nullptr && trimBar_->interaction() &&
        trimBar_->interaction()->phase == WorkspaceTimelineVideoTrimInteractionPhase::dragging)
        return;
    const double x = geometry().contentX(std::clamp(time, 0.0, scrollDuration()));
    // At a width of 500 and no scroll, a playhead at content x 480 lies past 456, so the view
    // scrolls by 24 and the playhead stands on the margin.
    if (x < scrollOffset_ + kRevealMargin)
        scrollTo(x - kRevealMargin);
    else if (x > scrollOffset_ + width() - kRevealMargin)
        scrollTo(x - width() + kRevealMargin);
}

// Keeps one instant at the same place on screen while the scale changes from z0 to z1. The instant
// is the playhead if it is on screen, otherwise the middle of the view.
void WorkspaceTimelineTrackView::preserveZoomAnchor(double z0, double z1) {
    if (width() <= 0 || !(z0 > 0) || !(z1 > 0))
        return;
    const double duration = scrollDuration();
    // Worked out from z0 by hand, because the model already holds the new zoom and geometry()
    // would answer for that.
    const double x0 = z0 * 150 * std::min(std::max(model_.currentTime(), 0.0), duration) +
                      WorkspaceTimelineGeometry::kLeadingInset;
    const double anchor =
        (x0 >= scrollOffset_ && x0 <= scrollOffset_ + width()) ? x0 - scrollOffset_ : width() * 0.5;
    const double pps0 = z0 * 150;
    double instant = anchor + scrollOffset_ - WorkspaceTimelineGeometry::kLeadingInset;
    if (pps0 > 1)
        instant /= pps0;
    instant = std::min(std::max(instant, 0.0), duration);
    // From zoom 1 to 2 with no scroll, a playhead at 2 s lies 300 points past the inset, then 600,
    // so the offset becomes 300 and the playhead does not move on screen.
    scrollTo(z1 * 150 * instant + WorkspaceTimelineGeometry::kLeadingInset - anchor);
}

void WorkspaceTimelineTrackView::previewDuration(double viewportX) {
    const double pps = geometry().pointsPerSecond;
    double t = viewportX + scrollOffset_ - WorkspaceTimelineGeometry::kLeadingInset;
    if (pps > 1)
        t /= pps;
    // The model has the last word on which durations are allowed. Nothing is laid out here; the
    // three callers do that after their own changes.
    durationPreview_ = model_.allowedTimelineDuration(std::max(t, 0.0));
}

void WorkspaceTimelineTrackView::updateDurationDrag(double viewportX, double translationX) {
    model_.pause();
    // Held inside the view, so a pointer far outside does not stretch the duration at once; going
    // further is left to the autoscroll.
    const double x = std::clamp(viewportX, 0.0, double(width()));
    // The first report has no session to compare with and uses the bar's own translation; later
    // ones measure from the previous position.
    const double movement =
        durationDragSession_ ? x - durationDragSession_->viewportX : translationX;
    int direction = durationDragSession_ ? durationDragSession_->horizontalDirection : 0;
    // Movements of a quarter point or less keep the earlier direction, so a hand at rest in the
    // edge zone does not stop the autoscroll.
    if (std::fabs(movement) > 0.25)
        direction = movement < 0 ? -1 : 1;
    durationDragSession_ = WorkspaceTimelineDurationDragSession{x, direction};
    // The timer runs for the whole drag and moves nothing while durationDragAutoscrollVelocity()
    // is zero.
    if (!autoscroll_->isActive())
        autoscroll_->start();
    previewDuration(x);
    relayout();
}

void WorkspaceTimelineTrackView::endDurationDrag(double viewportX) {
    const double x = std::clamp(viewportX, 0.0, double(width()));
    previewDuration(x);
    const double allowed = *durationPreview_;
    durationDragSession_.reset();
    autoscroll_->stop();
    // A drag that ends on the model's duration makes no edit.
    if (std::fabs(allowed - model_.canvasDuration()) <= kTimelineTolerance) {
        durationPreview_.reset();
    } else {
        // Kept after release so that the bar does not jump back to the old length; modelChanged()
        // drops it once the model has the new duration or the pending edit ends.
        durationPreview_ = allowed;
        model_.updateDuration(allowed);
    }
    relayout();
}

double WorkspaceTimelineTrackView::durationDragAutoscrollVelocity() const {
    if (!durationDragSession_)
        return 0;
    const double x = durationDragSession_->viewportX;
    const int direction = durationDragSession_->horizontalDirection;
    // The direction has to point at the edge: a pointer pulled back from the left edge stops the
    // scroll although it is still in the zone.
    if (direction < 0 && x < kAutoscrollZone) {
        // Squared for a gentle start: at x = 16, f is 0.5 and the speed 180 points per second; at
        // x = 0 it is the full 720.
        const double f = (kAutoscrollZone - x) / kAutoscrollZone;
        return -kAutoscrollTopSpeed * f * f;
    }
    if (direction > 0 && x > width() - kAutoscrollZone) {
        const double f = (x - (width() - kAutoscrollZone)) / kAutoscrollZone;
        return kAutoscrollTopSpeed * f * f;
    }
    return 0;
}

void WorkspaceTimelineTrackView::autoscrollDurationDrag() {
    // At 64 points or less the two edge zones of 32 would meet.
    if (!durationDragSession_ || width() <= 64)
        return;
    const double velocity = durationDragAutoscrollVelocity();
    if (velocity == 0 || std::isnan(velocity))
        return;
    const double next =
        std::clamp(velocity * kAutoscrollTick + scrollOffset_, 0.0, maximumScrollOffset());
    if (std::fabs(next - scrollOffset_) <= 0.01)
        return;
    // Set directly instead of through scrollTo(), which would lay out once with the old preview
    // and again with the new.
    scrollOffset_ = next;
    // The instant under the unmoved pointer has moved with the content.
    previewDuration(durationDragSession_->viewportX);
    relayout();
}

WorkspaceTimelineClipView* WorkspaceTimelineTrackView::clipView(const std::string& clipID) const {
    const auto found = clipViews_.find(clipID);
    return found == clipViews_.end() ? nullptr : found->second;
}

QRectF WorkspaceTimelineTrackView::clipRect(const std::string& clipID) const {
    WorkspaceTimelineClipView* view = clipView(clipID);
    // An empty rectangle stands for an unknown clip and for one scrolled out of view, whose view
    // is hidden.
    if (view == nullptr || !view->isVisible())
        return {};
    const WorkspaceTimelineClipLayout l = view->layout();
    // The left edge follows a drag in progress, and the shadow room is taken off top and bottom,
    // so the rectangle is the clip's body alone.
    const double left = xForTime(view->previewRange().first);
    return QRectF(left, view->y() + WorkspaceTimelineClipView::kShadowRoom, l.bodyWidth,
                  view->height() - 2 * WorkspaceTimelineClipView::kShadowRoom);
}

QLineEdit* WorkspaceTimelineTrackView::nameEditor() const {
    for (const auto& [id, view] : clipViews_)
        if (view->isRenaming())
            return view->nameEditor();
    return nullptr;
}

void WorkspaceTimelineTrackView::beginRename(const std::string& clipID) {
    // A clip without a view is ignored; one scrolled away still has its view, as placeClips()
    // hides it rather than dropping it.
    if (WorkspaceTimelineClipView* view = clipView(clipID)) {
        model_.selectClip(clipID);
        view->beginRenaming();
    }
}

bool WorkspaceTimelineTrackView::acceptsScrub() const {
    return !model_.hasPendingTimelineMutation() && !model_.clipDragPreview();
}

// Has three outcomes: a clip drag drops the request, a pending edit queues it with the newest time
// replacing an older one, and otherwise the time is applied at once and the trim track loses its
// selection.
void WorkspaceTimelineTrackView::requestScrub(double time) {
    if (model_.clipDragPreview())
        return;
    if (model_.hasPendingTimelineMutation()) {
        queuedScrubTime_ = time;
        return;
    }
    // An older queued time must not be applied after this newer one.
    queuedScrubTime_.reset();
    deselectVideoTrimTrack();
    model_.scrub(time);
}

void WorkspaceTimelineTrackView::deselectVideoTrimTrack() {
    if (trimTrack_)
        trimTrack_->setSelected(false);
}

void WorkspaceTimelineTrackView::clearSkimmer() {
    model_.clearSkimmer();
}

// Brings the view in line with the model in a fixed order: zoom anchor, playhead, duration
// preview, queued scrub, then either a full layout or just the pointers.
void WorkspaceTimelineTrackView::modelChanged() {
    const double zoom = model_.zoom();
    if (zoom != lastZoom_) {
        const double previous = std::exchange(lastZoom_, zoom);
        preserveZoomAnchor(previous, zoom);
    }
    if (model_.currentTime() != lastTime_) {
        lastTime_ = model_.currentTime();
        if (!model_.isPlaying())
            revealPlayheadIfNeeded(lastTime_);
    }
    const double duration = model_.canvasDuration();
    if (duration != lastCanvasDuration_) {
        lastCanvasDuration_ = duration;
        if (durationPreview_ && std::fabs(*durationPreview_ - duration) <= kTimelineTolerance)
            durationPreview_.reset();
    }
    const bool pending = model_.hasPendingTimelineMutation();
    // When a pending edit ends the preview goes whatever the outcome, and an edit that did not
    // take effect shows the model's duration again.
    if (lastPending_ && !pending)
        durationPreview_.reset();
    lastPending_ = pending;
    if (queuedScrubTime_ && acceptsScrub()) {
        // Emptied before scrub() is called, so that a change signal raised by it finds no queued
        // time to apply again.
        const double time = *std::exchange(queuedScrubTime_, std::nullopt);
        deselectVideoTrimTrack();
        model_.scrub(time);
    }
    if (!presentationChanged()) {
        presentTime();
        return;
    }
    lane_->refresh();
    relayout();
}

bool WorkspaceTimelineTrackView::presentationChanged() const {
    // Both versions are compared with those noted by the last relayout(); -1 stands for having no
    // trim track.
    return model_.presentationVersion() != laidOutVersion_.first ||
           (trimTrack_ ? trimTrack_->presentationVersion() : -1) != laidOutVersion_.second;
}

void WorkspaceTimelineTrackView::presentTime() {
    pointers_->refresh();
    placePointerElements();
    restack();
    refreshAccessibility();
}

// Drops the duration drag, trim preview, clip gestures and scrub without committing them; after
// the closing relayout() the view shows the model's own values.
void WorkspaceTimelineTrackView::abandonInteraction() {
    durationDragSession_.reset();
    autoscroll_->stop();
    durationBar_->cancelDrag();
    durationPreview_.reset();
    if (trimBar_ != nullptr)
        trimBar_->cancelInteraction();
    if (trimTrack_)
        trimTrack_->clearPreview();
    for (const auto& [id, view] : clipViews_)
        view->cancelGesture();
    scrubbing_ = false;
    queuedScrubTime_.reset();
    directManipulating_ = false;
    manipulationPress_.reset();
    backgroundPress_.reset();
    model_.cancelActiveClipDrag();
    relayout();
}

WorkspaceTimelineTrackView::VerticalLayout WorkspaceTimelineTrackView::layout() const {
    const bool video = showsVideoTrack();
    VerticalLayout l;
    // With both tracks the smaller one gives its height to the larger. Video expanded: animation
    // 18 high, video from 114 to 160. Animation expanded: 46 high, video from 142 to 160. The gap
    // of 12 and the bottom at 160 hold in between too; at 0.5 both tracks are 32 high.
    if (showsAnimationTrack_ && video) {
        l.rulerHeight = 22;
        l.durationTop = 26;
        l.animationTop = 84;
        // Between the two stacked layouts as the expansion springs from one to the other.
        const double expanded = std::clamp(expansion_->value(), 0.0, 1.0);
        l.animationHeight = 46 + (18 - 46) * expanded;
        l.videoTop = 142 + (114 - 142) * expanded;
        l.videoCap = 18 + (46 - 18) * expanded;
        l.scrubBandHeight = 84;
    } else if (video) {
        l.animationHeight = 0;
        l.videoTop = 110;
        l.videoCap = 46;
        l.scrubBandHeight = 98;
    } else {
        l.scrubBandHeight = showsAnimationTrack_ ? 110 : 98;
    }
    l.videoHeight = video ? std::min(std::max(height() - l.videoTop, 0.0), l.videoCap) : 0;
    return l;
}

void WorkspaceTimelineTrackView::relayout() {
    // Noted first, so that presentationChanged() compares later signals with the state this pass
    // lays out.
    laidOutVersion_ = {model_.presentationVersion(),
                       trimTrack_ ? trimTrack_->presentationVersion() : -1};
    // Content that became shorter (another selection, a shorter video or duration) never leaves
    // the view scrolled past its end.
    scrollOffset_ = std::min(scrollOffset_, maximumScrollOffset());
    const WorkspaceTimelineGeometry g = geometry();
    const VerticalLayout l = layout();
    const double viewport = width();

    // The duration bar, over the part of it on screen.
    const double barWidth = std::max(1.0, g.contentX(presentedDuration()) - g.contentX(0));
    WorkspaceTimelineDurationBar::State bar;
    bar.duration = presentedDuration();
    bar.geometry = g;
    if (audio_)
        bar.audio = audio_->timelineAudioPresentation();
    bar.canEdit = canEditDuration();
    if (const auto span = trackViewVisibleSpan(g.contentX(0), barWidth, scrollOffset_, viewport)) {
        // How far into the bar the widget begins: with the bar at content x 20 and a scroll of 300
        // it is 280. Covering just the visible part keeps the widget small at high zoom.
        bar.visibleOffset = span->first - g.contentX(0);
        durationBar_->setGeometry(
            QRectF(span->first - scrollOffset_, l.durationTop, span->second, kDurationBarHeight)
                .toAlignedRect());
        durationBar_->setState(std::move(bar));
        durationBar_->show();
    } else {
        durationBar_->setState(std::move(bar));
        durationBar_->hide();
    }

    // The animation track slides in from the bottom edge as it fades in.
    const double reveal = std::clamp(reveal_->value(), 0.0, 1.0);
    // With a height of 200 and animationTop at 84, a reveal of 0.25 leaves the track 87 points
    // below its place.
    const double trackOffset = (1 - reveal) * std::max(height() - l.animationTop, 0.0);
    const bool animationShown = (showsAnimationTrack_ || reveal > 0) && l.animationHeight > 0;
    const double h = l.animationHeight;
    // Two points of room above and below, within 10 to 46: a track of 46 gives clips of 42, one of
    // 18 gives 14. placeClips() has the same formula, and the two have to agree for lane and clips
    // to line up.
    const double clipHeight = std::min(std::max(h - 4, 10.0), 46.0);
    const double laneWidth = std::max(g.contentX(presentedDuration()) - g.contentX(0), 1.0);
    const auto laneSpan =
        animationShown ? trackViewVisibleSpan(g.contentX(0), laneWidth, scrollOffset_, viewport)
                       : std::nullopt;
    if (laneSpan) {
        WorkspaceTimelineInsertionLane::State lane;
        lane.geometry = g;
        lane.trackHeight = h;
        lane.clipHeight = clipHeight;
        lane.laneWidth = laneWidth;
        lane.visibleOffset = laneSpan->first - g.contentX(0);
        lane_->setState(lane);
        lane_->setGeometry(QRectF(laneSpan->first - scrollOffset_, l.animationTop + trackOffset,
                                  laneSpan->second, h)
                               .toAlignedRect());
        trackViewSetFade(lane_, reveal);
        lane_->show();
    } else {
        lane_->hide();
    }
    const bool unsupported = animationShown && model_.hasUnsupportedAnimationData();
    unsupportedHint_->setVisible(unsupported);
    if (unsupported) {
        unsupportedHint_->move(QPointF(WorkspaceTimelineGeometry::kLeadingInset - scrollOffset_,
                                       l.animationTop + trackOffset + std::max((h - 16) / 2, 0.0))
                                   .toPoint());
        trackViewSetFade(unsupportedHint_, reveal);
    }
    // A height of 0 makes placeClips() work on an empty list, so it removes the clip views when
    // the track is away or the unsupported hint stands in for them.
    placeClips(animationShown && !unsupported ? l : VerticalLayout{.animationHeight = 0},
               trackOffset, reveal);
    placeTrimBar(l);
    pointers_->setGeometry(rect());
    // Comes after the placing above, because stacking depends on which children are shown and
    // pointer positions on the settled scroll offset.
    presentTime();
    // The ruler and the grid repaint only when what they are drawn from changed.
    const PaintedBackground background{g.duration, g.pointsPerSecond, scrollOffset_, width(),
                                       height(),   l.rulerHeight,     l.durationTop};
    if (background != paintedBackground_) {
        paintedBackground_ = background;
        update();
    }
}

void WorkspaceTimelineTrackView::restack() {
    // Raising a widget repaints it (the transparent pointer overlay with every track beneath):
    // done only when the shown widgets at the top are not already, in order, the unsupported
    // hint, the clips, the pointers and their accessibility elements.
    std::vector<QWidget*> wanted;
    if (!unsupportedHint_->isHidden())
        wanted.push_back(unsupportedHint_);
    // Model order decides the overlap: a later clip lies above an earlier one.
    for (const scene::SceneCameraAnimationClip& clip : model_.clips())
        if (WorkspaceTimelineClipView* view = clipView(clip.id); view && !view->isHidden())
            wanted.push_back(view);
    for (QWidget* top : {static_cast<QWidget*>(pointers_), playheadElement_, skimmerElement_})
        if (!top->isHidden())
            wanted.push_back(top);
    // Qt keeps child widgets in stacking order, the topmost last, so the end of this list is what
    // lies on top.
    std::vector<QWidget*> shown;
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isHidden())
            shown.push_back(widget);
    if (shown.size() >= wanted.size() &&
        std::equal(wanted.begin(), wanted.end(), shown.end() - wanted.size()))
        return;
    for (QWidget* widget : wanted)
        widget->raise();
}

void WorkspaceTimelineTrackView::placePointerElements() {
    // Each element covers its line, a few points wide, from the top to the bottom edge; its value
    // is the time it stands at.
    const auto place = [this](QWidget* element, double time) {
        const int x = static_cast<int>(std::lround(xForTime(time)));
        element->setGeometry(x - 3, 0, 6, height());
        element->setAccessibleDescription(
            QString::fromStdString(WorkspaceTimelineTimecode::preciseString(time)));
    };
    place(playheadElement_, model_.isPlaying()
                                ? model_.playbackCoordinator().presentationClock().time()
                                : model_.currentTime());
    const bool skims = !model_.isPlaying() && model_.skimmerTime().has_value();
    skimmerElement_->setVisible(skims);
    if (skims)
        place(skimmerElement_, *model_.skimmerTime());
}

void WorkspaceTimelineTrackView::placeClips(const VerticalLayout& l, double trackOffset,
                                            double opacity) {
    const std::vector<scene::SceneCameraAnimationClip>& clips =
        l.animationHeight > 0 ? model_.clips() : std::vector<scene::SceneCameraAnimationClip>{};
    const WorkspaceTimelineGeometry g = geometry();
    const double h = l.animationHeight;
    const double clipHeight = std::min(std::max(h - 4, 10.0), 46.0);
    // Views are carried over by clip ID, moving from clipViews_ into this map, so a clip keeps its
    // view and a gesture or rename on it. What is left in clipViews_ afterwards belongs to clips
    // that are gone.
    std::map<std::string, WorkspaceTimelineClipView*> kept;
    for (const scene::SceneCameraAnimationClip& clip : clips) {
        WorkspaceTimelineClipView* view = nullptr;
        if (const auto found = clipViews_.find(clip.id); found != clipViews_.end()) {
            view = found->second;
            clipViews_.erase(found);
        } else {
            view = new WorkspaceTimelineClipView(model_, this);
            watch(view);
        }
        // Entered before the visibility test, so that a clip scrolled away keeps its view instead
        // of being deleted below.
        kept[clip.id] = view;
        // Only the clips near the visible range are laid out and shown.
        const auto [start, end] = view->previewRange();
        // Reaches from the earlier start to the later end of the stored and the previewed range,
        // plus the endpoint hit width, so a clip dragged far from its stored place stays shown.
        const double left = g.contentX(std::min(start, clip.startTime)) - kEndpointHitWidth;
        const double right = g.contentX(std::max(end, clip.endTime)) + kEndpointHitWidth;
        if (right < scrollOffset_ || left > scrollOffset_ + width()) {
            view->hide();
            continue;
        }
        view->setState(clip, g, clipHeight, kEndpointHitWidth,
                       QPointF(g.contentX(clip.startTime) - scrollOffset_,
                               l.animationTop + trackOffset + (h - clipHeight) / 2));
        trackViewSetFade(view, opacity);
        view->show();
    }
    // Deferred, because this can run inside an event of the very view being removed; hiding below
    // takes it off the screen at once.
    for (const auto& [id, view] : clipViews_)
        view->deleteLater();
    for (const auto& [id, view] : clipViews_)
        view->hide();
    clipViews_ = std::move(kept);
}

void WorkspaceTimelineTrackView::placeTrimBar(const VerticalLayout& l) {
    if (!trimBar_)
        return;
    const auto duration = trimTrack_ ? trimTrack_->loadedDuration() : std::nullopt;
    const auto range = trimTrack_ ? trimTrack_->presentedTrim() : std::nullopt;
    if (!showsVideoTrack() || l.videoHeight <= 0) {
        trimBar_->hide();
        trimStatus_->hide();
        return;
    }
    // The bar's rail spans the video's full length at the ruler's scale (a video longer than the
    // project widens the content instead of shrinking); the widget covers only the part of the
    // rail on screen, so any length stays in step with the ruler. Off screen it keeps zero width
    // at the nearer edge rather than hiding, so a drag in progress keeps its pointer. Until the
    // length is known the status view takes the bar's place over the project's length.
    const WorkspaceTimelineGeometry g = geometry();
    const double railLeft = g.contentX(0);
    const double railWidth = std::max(g.contentX(videoTrackDuration()) - railLeft, 1.0);
    // With the rail from 20 to 3020, a scroll of 500 and a view of 800 these are 500 and 1300, so
    // the widget spans 0 to 800 and setRail() is told it starts 480 into the rail.
    const double from = std::clamp(scrollOffset_, railLeft, railLeft + railWidth);
    const double to = std::clamp(scrollOffset_ + width(), railLeft, railLeft + railWidth);
    // Whole points, so that the widget's left edge is exactly the rail x it reports.
    const double left = std::floor(from - scrollOffset_);
    const double right = std::ceil(to - scrollOffset_);
    const QRect placed = QRectF(left, l.videoTop, right - left, l.videoHeight).toAlignedRect();
    if (!duration || !range) {
        trimBar_->hide();
        trimStatus_->setFailed(trimTrack_->durationFailed());
        trimStatus_->setGeometry(placed);
        trimStatus_->show();
        return;
    }
    trimStatus_->hide();
    trimBar_->setRail(railWidth, left + scrollOffset_ - railLeft);
    trimBar_->setGeometry(placed);
    trimBar_->setState(*duration, *range, model_.frameRate(), !trimTrack_->isMutatingDevice(),
                       trimTrack_->isSelected());
    trimBar_->setAudio(trimTrack_->videoAudioWaveformSamples(), trimTrack_->presentedAudioVolume());
    trimBar_->show();
}

void WorkspaceTimelineTrackView::refreshAccessibility() {
    setAccessibleDescription(QString::fromStdString(
        WorkspaceTimelineTimecode::preciseString(model_.currentTime()) + " / " +
        WorkspaceTimelineTimecode::preciseString(model_.canvasDuration())));
}

void WorkspaceTimelineTrackView::updateExpandedTrack(double y) {
    // Ignored during a drag, since a change of track heights would move the tracks under the
    // pointer.
    if (!std::isfinite(y) || directManipulating_)
        return;
    const VerticalLayout l = layout();
    if (showsVideoTrack() && l.videoCap > 0) {
        const double videoHeight = std::min(std::max(height() - l.videoTop, 0.0), l.videoCap);
        // The switch does not flicker: the collapsed video band from 142 to 160 lies within the
        // expanded one from 114, and the collapsed animation band from 84 to 102 within its
        // expanded one to 130, so the pointer stays in the track it opened.
        if (y >= l.videoTop && y < l.videoTop + videoHeight) {
            setExpandedVideo(true);
            return;
        }
    }
    if (showsAnimationTrack_ && y >= l.animationTop && y < l.animationTop + l.animationHeight)
        setExpandedVideo(false);
}

void WorkspaceTimelineTrackView::pointerMoved(QPointF point) {
    updateExpandedTrack(point.y());
    if (scrubbing_)
        return;
    const double t = timeAtX(point.x());
    if (t <= presentedDuration() + kTimelineTolerance)
        model_.presentSkimmer(t);
    else
        clearSkimmer();
}

bool WorkspaceTimelineTrackView::eventFilter(QObject* watched, QEvent* event) {
    auto* child = qobject_cast<QWidget*>(watched);
    if (child == nullptr || child->parentWidget() != this)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPointF point = child->mapTo(this, mouse->position());
            // A press becomes a drag after one point of movement and stays one until release, even
            // if the pointer comes back.
            if (manipulationPress_ && !directManipulating_ &&
                QLineF(*manipulationPress_, point).length() >= 1)
                directManipulating_ = true;
            pointerMoved(point);
            break;
        }
        case QEvent::MouseButtonPress:
            manipulationPress_ = child->mapTo(this, static_cast<QMouseEvent*>(event)->position());
            break;
        case QEvent::MouseButtonRelease: {
            // A tap on the animation track expands it and leaves the trim track.
            const bool tapped = manipulationPress_ && !directManipulating_;
            manipulationPress_.reset();
            directManipulating_ = false;
            // The lane and the clips make up the animation track; releases on the duration bar or
            // the trim widgets come here too and change neither expansion nor selection.
            if (tapped && (child == lane_ || dynamic_cast<WorkspaceTimelineClipView*>(child))) {
                setExpandedVideo(false);
                deselectVideoTrimTrack();
            }
            break;
        }
        default:
            break;
    }
    // The event is passed on, so the child still gets the moves, presses and releases observed
    // here.
    return QWidget::eventFilter(watched, event);
}

void WorkspaceTimelineTrackView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    manipulationPress_ = event->position();
    if (event->position().y() < layout().scrubBandHeight) {
        // The header band scrubs. While an edit is being saved the scrub waits for it (the
        // last time asked for applies once the edit is saved); during a clip drag it is ignored.
        // Past the project's end (content a longer screen video widens) there is no time to
        // go to: a press there moves nothing until the drag comes back into the project.
        scrubbing_ = true;
        // Stays false for a press past the project's end, so mouseMoveEvent() can tell a scrub
        // that has reached the project from one still waiting to.
        scrubStarted_ = false;
        const double time = timeAtX(event->position().x());
        if (time <= presentedDuration() + kTimelineTolerance) {
            scrubStarted_ = true;
            requestScrub(time);
        }
        return;
    }
    // Set just for presses below the scrub band, so releasing a scrub does not count as a
    // background tap and clear the selection.
    backgroundPress_ = event->position();
}

void WorkspaceTimelineTrackView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (manipulationPress_ && !directManipulating_ && QLineF(*manipulationPress_, p).length() >= 1)
        directManipulating_ = true;
    if (scrubbing_) {
        const double time = timeAtX(p.x());
        // Once started, a scrub goes on sending times past the project's end too; one that has not
        // begun waits for the pointer to enter the project.
        if (scrubStarted_ || time <= presentedDuration() + kTimelineTolerance) {
            scrubStarted_ = true;
            requestScrub(time);
        }
        return;
    }
    pointerMoved(p);
}

void WorkspaceTimelineTrackView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const bool tapped = backgroundPress_ && !directManipulating_;
    scrubbing_ = false;
    directManipulating_ = false;
    manipulationPress_.reset();
    backgroundPress_.reset();
    if (tapped) {
        // A tap on the empty background clears the selection and leaves the trim track.
        model_.clearSelection();
        deselectVideoTrimTrack();
    }
}

void WorkspaceTimelineTrackView::leaveEvent(QEvent* event) {
    // Hovering ends only when the pointer leaves the tracks, not when it moves onto a track.
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        clearSkimmer();
    QWidget::leaveEvent(event);
}

void WorkspaceTimelineTrackView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch in and one out cancel, as 1.25 × 0.8 = 1, unless a limit was hit.
        // modelChanged() picks up the new zoom and keeps the anchor in place.
        const double factor = delta.y() > 0 ? 1.25 : 0.8;
        model_.setZoom(std::min(std::max(model_.zoom() * factor, 0.05), 20.0));
    } else {
        const Qt::ScrollPhase phase = event->phase();
        // Holds back the playhead reveal during a scroll gesture. A plain mouse wheel reports no
        // phase, so it leaves this false.
        userScrolling_ =
            phase == Qt::ScrollBegin || phase == Qt::ScrollUpdate || phase == Qt::ScrollMomentum;
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        const QPoint pixels = event->pixelDelta();
        // Pixel deltas are preferred where the device gives them; otherwise the wheel's angle is
        // halved, so a usual notch of 120 scrolls 60 points. Vertical movement scrolls too when
        // there is no horizontal part.
        scrollTo(scrollOffset_ -
                 (!pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y()) : step / 2.0));
    }
    event->accept();
}

void WorkspaceTimelineTrackView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Leaving the window (not a minimised window) ends what the tracks were doing: a duration
    // drag, the skimmer, a trim preview and the trim track's selection; the video track is the
    // expanded one when they come back. Done on the next turn of the event loop, so that a hide
    // caused by a window being destroyed tells nobody anything.
    if (event->spontaneous())
        return;
    // Passing this as context drops the call if the view is destroyed first, and the visibility
    // test drops it if the view has been shown again.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            return;
        durationDragSession_.reset();
        autoscroll_->stop();
        setExpandedVideo(true);
        clearSkimmer();
        if (trimTrack_) {
            trimTrack_->clearPreview();
            trimTrack_->setSelected(false);
        }
    });
}

void WorkspaceTimelineTrackView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The ruler's colours and labels come from the palette and the fonts.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange)
        update();
}

void WorkspaceTimelineTrackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool WorkspaceTimelineTrackView::showsVideoTrack() const {
    return trimTrack_ && trimTrack_->source().has_value();
}

void WorkspaceTimelineTrackView::setVideoTrimTrack(WorkspaceTimelineVideoTrimTrack* track) {
    if (trimTrack_)
        disconnect(trimTrack_, nullptr, this, nullptr);
    trimTrack_ = track;
    // The bar and the status view belong to one track setting; both are rebuilt for a new track
    // and stay null without one, which placeTrimBar() tests.
    delete trimBar_;
    trimBar_ = nullptr;
    delete trimStatus_;
    trimStatus_ = nullptr;
    if (!trimTrack_) {
        setExpandedVideo(true);
        relayout();
        return;
    }
    WorkspaceTimelineVideoTrimBar::Callbacks callbacks;
    callbacks.onSelect = [this] {
        if (trimTrack_)
            trimTrack_->setSelected(true);
        setExpandedVideo(true);
    };
    callbacks.onScrubRequested = [this](double t) {
        // A tap on the part of a longer video past the project's end has no time to go to.
        if (acceptsScrub() && t <= presentedDuration() + kTimelineTolerance)
            model_.scrub(t);
    };
    // previewTrim() follows the handle during the drag, commitTrim() takes the final range and
    // clearPreview() gives the change up.
    callbacks.onChanged = [this](const scene::SceneVideoTrimRange& range,
                                 WorkspaceTimelineVideoTrimHandle handle) {
        if (trimTrack_)
            trimTrack_->previewTrim(range, handle);
    };
    callbacks.onEnded = [this](const scene::SceneVideoTrimRange& range,
                               WorkspaceTimelineVideoTrimHandle handle) {
        if (trimTrack_)
            trimTrack_->commitTrim(range, handle);
    };
    callbacks.onCancel = [this] {
        if (trimTrack_)
            trimTrack_->clearPreview();
    };
    trimBar_ = new WorkspaceTimelineVideoTrimBar(std::move(callbacks), this);
    watch(trimBar_);
    trimStatus_ = new WorkspaceTimelineVideoTrimStatusView(this);
    trimStatus_->hide();
    watch(trimStatus_);
    // Copied into the connected function and changed there, so it remembers between signals
    // whether a video was shown; disconnecting discards it.
    bool showed = showsVideoTrack();
    connect(trimTrack_, &WorkspaceTimelineVideoTrimTrack::changed, this, [this, showed]() mutable {
        // A video that appears or goes leaves the stacked tracks with the video expanded.
        if (showsVideoTrack() != showed) {
            showed = showsVideoTrack();
            setExpandedVideo(true);
        }
        // The timeline's changes come through here as well: one of the current time only moves
        // the pointers.
        if (!presentationChanged()) {
            presentTime();
            return;
        }
        relayout();
    });
    relayout();
}

void WorkspaceTimelineTrackView::setExpandedVideo(bool expanded) {
    if (expandedVideo_ == expanded)
        return;
    expandedVideo_ = expanded;
    expansion_->animateTo(expanded ? 1 : 0);
    relayout();
}

double WorkspaceTimelineTrackView::animationTrackReveal() const {
    return reveal_->value();
}

void WorkspaceTimelineTrackView::setShowsAnimationTrack(bool shows) {
    if (showsAnimationTrack_ == shows)
        return;
    showsAnimationTrack_ = shows;
    // The track comes in from the bottom edge, and leaves the same way.
    reveal_->animateTo(shows ? 1 : 0);
    // A track on its way out must not keep a clip gesture or the skimmer going, so they end at the
    // start of the exit.
    if (!shows) {
        clearSkimmer();
        setExpandedVideo(true);
        for (const auto& [id, view] : clipViews_)
            view->cancelGesture();
        model_.cancelActiveClipDrag();
    }
    relayout();
}

void WorkspaceTimelineTrackView::setAudio(WorkspaceTimelineAudioPresenting* audio) {
    audio_ = audio;
    // The bar's audio state is filled in by relayout(), so a change in the audio source ends up
    // there; null leaves the bar without audio.
    if (audio_)
        audio_->observeTimelineAudio(this, [this] { relayout(); });
    relayout();
}

bool WorkspaceTimelineTrackView::canEditDuration() const {
    // Locked in three cases: animation data the timeline does not support, an edit still pending,
    // and the trim track being selected.
    return !model_.hasUnsupportedAnimationData() && !model_.hasPendingTimelineMutation() &&
           !(trimTrack_ && trimTrack_->isSelected());
}

void WorkspaceTimelineTrackView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only what reaches the columns being repainted (the strips of a moving playhead) is drawn:
    // the ticks within a label's half width (40 pt) of them, of those the whole view shows.
    constexpr double kLabelReach = 40;
    const QRect dirty = event->rect();
    painter.fillRect(dirty, Palette::workspace());
    const WorkspaceTimelineGeometry g = geometry();
    const VerticalLayout l = layout();
    // For a dirty strip from column 100 to 116 this is 60 to 157 plus the scroll offset; ticks
    // whose labels reach into the strip are included, and the range stays inside the view.
    const std::pair<double, double> visible{
        scrollOffset_ + std::max(0.0, dirty.left() - kLabelReach),
        scrollOffset_ + std::min(double(width()), dirty.right() + 1 + kLabelReach)};
    // From here on the painter works in content coordinates, so the background had to be filled
    // before, in widget coordinates.
    painter.translate(-scrollOffset_, 0);
    WorkspaceTimelineRuler::paintRuler(painter, g, visible, l.rulerHeight);
    WorkspaceTimelineRuler::paintGrid(painter, g, visible, l.durationTop,
                                      std::max(height() - l.durationTop, 0.0));
}

}  // namespace mirel::timeline
