/*
 * Turns pointer input on the lane into proposed clips and hands the chosen one to the model.
 * Hovering proposes a default clip at the pointer, a drag proposes one between the press and the
 * pointer, and the release computes the proposal once more before it enqueues the creation. The
 * proposals and the drag's start are short-lived state, dropped when the model's projection
 * changes or an edit becomes pending. Painting reads that state and works in lane coordinates,
 * where time 0 is at x 0.
 */
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineInsertionLane.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationInsertionPolicy.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineTrackComponents.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::timeline {

namespace {

using scene::CameraAnimationInsertionCandidate;
namespace Policy = scene::CameraAnimationInsertionPolicy;

// Lane x of a time: time 0 at 0, times past the duration at its end.
double insertionLaneX(const WorkspaceTimelineGeometry& geometry, double time) {
    const double t =
        time <= 0 ? std::min(geometry.duration, 0.0) : std::min(time, geometry.duration);
    // Unlike WorkspaceTimelineGeometry::contentX there is no leading inset: 2 s at 150 pt/s is 300
    // here and 328 there.
    return geometry.pointsPerSecond * t;
}

// The lane's accessibility: one element with the "Add Animation" action.
class InsertionLaneAccessible final : public QAccessibleWidget {
public:
    explicit InsertionLaneAccessible(WorkspaceTimelineInsertionLane* lane)
        : QAccessibleWidget(lane, QAccessible::Grouping) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return widgets::localized("workspace.timeline.animationTrack");
        if (kind == QAccessible::Help || kind == QAccessible::Description)
            return widgets::localized("workspace.timeline.emptyInsertionHint");
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override {
        return {widgets::localized("workspace.timeline.addAnimation")};
    }
    QString localizedActionDescription(const QString& name) const override { return name; }
    void doAction(const QString& name) override {
        // The action is recognised by its translated name, so this key has to be the one that
        // actionNames returns.
        if (name == widgets::localized("workspace.timeline.addAnimation"))
            static_cast<WorkspaceTimelineInsertionLane*>(widget())->addAnimationAtPlayhead();
    }
};

// Qt offers other objects to this factory as well; null leaves them to the remaining factories.
QAccessibleInterface* insertionLaneAccessibleFactory(const QString&, QObject* object) {
    if (auto* lane = dynamic_cast<WorkspaceTimelineInsertionLane*>(object))
        return new InsertionLaneAccessible(lane);
    return nullptr;
}

}  // namespace

QRectF WorkspaceTimelineInsertionCandidateView::frame() const {
    const double w = (candidate.endTime - candidate.startTime) * geometry.pointsPerSecond;
    // Very short clips are drawn at least 4 pt wide and stay centred on their true place: a 2 pt
    // clip is drawn 4 pt wide and starts 1 pt further left.
    const double drawn = std::max(std::max(w, 1.0), 4.0);
    const double x = insertionLaneX(geometry, candidate.startTime) - insertionLaneX(geometry, 0) -
                     (drawn - std::max(w, 1.0)) / 2;
    return QRectF(x, (trackHeight - clipHeight) / 2, drawn, clipHeight);
}

WorkspaceTimelineInsertionCandidateView::Label WorkspaceTimelineInsertionCandidateView::label(
    const QFont& textFont, const QFont& symbolFont) const {
    const double w = (candidate.endTime - candidate.startTime) * geometry.pointsPerSecond;
    // Tests the true width, not the widened one that frame() draws.
    if (clipHeight < 28 || w < 34)
        return Label::none;
    const double symbol = QFontMetricsF(symbolFont).height();
    const double text = QFontMetricsF(textFont).horizontalAdvance(
        widgets::localized("workspace.timeline.addAnimation"));
    // The 4 is the gap between symbol and text, the 24 the free room, 12 on each side once paint
    // centres the pair. A symbol of 18 and a text of 90 need a frame of 136 pt; in a narrower one
    // the symbol stands alone.
    return symbol + 4 + text + 24 <= frame().width() ? Label::symbolAndText : Label::symbol;
}

void WorkspaceTimelineInsertionCandidateView::paint(QPainter& painter) const {
    const QRectF box = frame();
    WorkspaceTimelineClipSurface{isCreating ? 1.0 : 0.94, false, false, isCreating,
                                 scene::SceneCameraAnimationEasingPreset::defaultCurve}
        .paint(painter, box);
    const QFont textFont = widgets::Typography::font(13, QFont::Medium);
    const QFont symbolFont = widgets::Typography::font(15, QFont::Medium);
    const Label shown = label(textFont, symbolFont);
    if (shown == Label::none)
        return;
    const QColor white = QColor::fromRgbF(1, 1, 1, 0.92f);
    const double symbol = QFontMetricsF(symbolFont).height();
    const QString text = widgets::localized("workspace.timeline.addAnimation");
    // Includes the gap of 4 when there is text, so that symbol, gap and text are centred as one
    // group, and the symbol alone otherwise.
    const double textWidth =
        shown == Label::symbolAndText ? QFontMetricsF(textFont).horizontalAdvance(text) + 4 : 0;
    const double left = box.center().x() - (symbol + textWidth) / 2;
    widgets::Icons::icon("plus", white)
        .paint(&painter,
               QRectF(left, box.center().y() - symbol / 2, symbol, symbol).toAlignedRect());
    if (shown == Label::symbolAndText) {
        painter.setFont(textFont);
        painter.setPen(white);
        painter.drawText(QRectF(left + symbol + 4, box.top(), textWidth, box.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

WorkspaceTimelineInsertionLane::WorkspaceTimelineInsertionLane(WorkspaceTimelineModel& model,
                                                               QWidget* parent)
    : QWidget(parent), model_(model) {
    // A static initialiser runs once, so the factory is installed a single time however many lanes
    // are created.
    static const bool installed = [] {
        QAccessible::installFactory(insertionLaneAccessibleFactory);
        return true;
    }();
    (void)installed;
    setObjectName("workspace.timeline.insertionLane");
    setMouseTracking(true);
    // Starting from the model's present values keeps the first refresh from seeing a change that
    // did not happen.
    lastProjectionVersion_ = model_.projectionVersion();
    lastPending_ = model_.hasPendingTimelineMutation();
}

WorkspaceTimelineInsertionLane::~WorkspaceTimelineInsertionLane() = default;

void WorkspaceTimelineInsertionLane::setState(const State& state) {
    state_ = state;
    update();
}

void WorkspaceTimelineInsertionLane::refresh() {
    const bool pending = model_.hasPendingTimelineMutation();
    // A proposal rests on the document it was computed from, so a new projection drops it. A
    // pending edit does so only as it begins, not on each refresh while it lasts.
    if (model_.projectionVersion() != lastProjectionVersion_ || (pending && !lastPending_))
        reset();
    lastProjectionVersion_ = model_.projectionVersion();
    lastPending_ = pending;
    update();
}

// Leaves press_ and creating_ alone: if the button is still held, the next move starts the gesture
// again from the same press position, with the revision current by then.
void WorkspaceTimelineInsertionLane::reset() {
    hoverCandidate_.reset();
    dragCandidate_.reset();
    dragStartTime_.reset();
    dragExpectedRevision_.reset();
    update();
}

double WorkspaceTimelineInsertionLane::timeAt(double x) const {
    const double pps = state_.geometry.pointsPerSecond;
    // A scale of 1 or less counts as 1, which also rules out a division by zero. The result stays
    // within 0 and the duration, so dragging past either end gives that end.
    const double t = pps > 1 ? x / pps : x;
    return std::min(std::max(t, 0.0), state_.geometry.duration);
}

bool WorkspaceTimelineInsertionLane::acceptsInput() const {
    return !model_.hasUnsupportedAnimationData() && !model_.hasPendingTimelineMutation();
}

std::optional<CameraAnimationInsertionCandidate> WorkspaceTimelineInsertionLane::candidate(
    double start, double current, double translation) const {
    if (model_.hasPendingTimelineMutation())
        return std::nullopt;
    // Below the tolerance the gesture is a click and the proposal is built from the press time, so
    // a slight shake of the hand does not move it. The translation is signed, hence fabs: a drag
    // to the left counts as well.
    if (std::fabs(translation) < kClickTolerance)
        return Policy::defaultCandidate(model_.document(), start);
    return Policy::draggedCandidate(model_.document(), start, current);
}

std::optional<CameraAnimationInsertionCandidate> WorkspaceTimelineInsertionLane::shownCandidate()
    const {
    if (model_.hasUnsupportedAnimationData() || model_.hasPendingTimelineMutation())
        return std::nullopt;
    // The drag's proposal goes before one left from hovering.
    return dragCandidate_ ? dragCandidate_ : hoverCandidate_;
}

bool WorkspaceTimelineInsertionLane::showsEmptyHint() const {
    return !shownCandidate() && state_.trackHeight >= kHintMinimumTrackHeight &&
           model_.clips().empty() && !model_.hasUnsupportedAnimationData();
}

void WorkspaceTimelineInsertionLane::addAnimationAtPlayhead() {
    model_.addAnimation(model_.currentTime());
}

// Needs a press in progress, since it reads press_. Serves the press itself and each later move.
// The start is kept as a time, so a change of scale during the drag does not shift it.
void WorkspaceTimelineInsertionLane::gestureChanged(QPointF point) {
    const double start = dragStartTime_ ? *dragStartTime_ : timeAt(press_->first);
    // Read once per gesture and passed on at release as the expected revision, so the model is
    // told which document the user was looking at when the gesture began.
    if (!dragExpectedRevision_)
        dragExpectedRevision_ = model_.document().revision;
    dragStartTime_ = start;
    const double current = timeAt(laneX(point));
    model_.presentSkimmer(current);
    dragCandidate_ = candidate(start, current, laneX(point) - press_->first);
    update();
}

void WorkspaceTimelineInsertionLane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !acceptsInput())
        return;
    press_ = {laneX(event->position()), event->globalPosition().x()};
    // Set before gestureChanged so that the first repaint already draws the clip as being created.
    // With a translation of 0 that first proposal is the default one.
    creating_ = true;
    gestureChanged(event->position());
    event->accept();
}

void WorkspaceTimelineInsertionLane::mouseMoveEvent(QMouseEvent* event) {
    if (press_) {
        gestureChanged(event->position());
        return;
    }
    if (!acceptsInput())
        return;
    const double t = timeAt(laneX(event->position()));
    model_.presentSkimmer(t);
    // Without a gesture the proposal follows the pointer.
    if (!dragStartTime_) {
        hoverCandidate_ = model_.hasPendingTimelineMutation()
                              ? std::nullopt
                              : Policy::defaultCandidate(model_.document(), t);
        update();
    }
}

void WorkspaceTimelineInsertionLane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !press_)
        return;
    // Taking the press out first ends the gesture on every path below, including the early return.
    const auto [pressX, pressGlobalX] = *std::exchange(press_, std::nullopt);
    (void)pressGlobalX;
    creating_ = false;
    const double start = dragStartTime_ ? *dragStartTime_ : timeAt(pressX);
    const double translation = laneX(event->position()) - pressX;
    // Start, proposal and revision have to be read before reset(), which clears the drag state
    // they come from.
    const auto proposal = candidate(start, timeAt(laneX(event->position())), translation);
    // The revision read when the press began, unless a new projection dropped it meanwhile.
    const std::int64_t expected =
        dragExpectedRevision_ ? *dragExpectedRevision_ : model_.document().revision;
    hoverCandidate_.reset();
    reset();
    if (!proposal) {
        model_.clearSkimmer();
        return;
    }
    // A click sends only the start time and leaves the end open; a drag sends both ends as the
    // policy returned them, not the raw pointer times.
    if (std::fabs(translation) < kClickTolerance)
        model_.enqueueAnimationCreation(start, std::nullopt, expected);
    else
        model_.enqueueAnimationCreation(proposal->startTime, proposal->endTime, expected);
}

// Only the hover proposal goes; a drag's proposal stays while the pointer is outside the lane.
void WorkspaceTimelineInsertionLane::leaveEvent(QEvent* event) {
    if (hoverCandidate_) {
        hoverCandidate_.reset();
        update();
    }
    QWidget::leaveEvent(event);
}

void WorkspaceTimelineInsertionLane::hideEvent(QHideEvent* event) {
    // A hidden widget may not get the release, so the press is dropped here; otherwise moves after
    // the lane is shown again would continue the old drag.
    press_.reset();
    creating_ = false;
    reset();
    QWidget::hideEvent(event);
}

void WorkspaceTimelineInsertionLane::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on x is lane x. The dirty rectangle is still in widget coordinates, which is why
    // visibleOffset is added to it below.
    painter.translate(-state_.visibleOffset, 0);
    // The lane's own surface, drawn only where it is being repainted (its rounded ends beyond a
    // margin of that), with a faint edge that keeps the empty lane findable on the dark workspace.
    constexpr double kMargin = 32;
    const QRect dirty = event->rect();
    const double from = std::max(0.0, state_.visibleOffset + dirty.left() - kMargin);
    // With offset 1000, pixels 0 to 799 dirty and a lane of 6000, the span runs from 968 to 1832.
    // The rounded corners, at most 12 pt, lie inside the margin of 32 and stay out of sight unless
    // the lane really ends there.
    const double to =
        std::min(state_.laneWidth, state_.visibleOffset + dirty.right() + 1 + kMargin);
    const QRectF shown(from, 0, std::max(to - from, 0.0), state_.trackHeight);
    QPainterPath shape;
    shape.addRoundedRect(shown, std::min(12.0, state_.trackHeight / 2),
                         std::min(12.0, state_.trackHeight / 2));
    painter.fillPath(shape, WorkspaceTimelineTrackSurface::lane(shown));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.06f), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    if (const auto proposal = shownCandidate()) {
        WorkspaceTimelineInsertionCandidateView{*proposal, state_.geometry, creating_,
                                                state_.trackHeight, state_.clipHeight}
            .paint(painter);
    } else if (showsEmptyHint()) {
        painter.setFont(widgets::Typography::font(13));
        painter.setPen(widgets::Palette::textSecondary());
        // Centred in the whole lane, but moved back inside the shown part where the lane runs
        // past the view, so that the hint is not cut off at the view's edge.
        const QString hint = widgets::localized("workspace.timeline.emptyInsertionHint");
        const double textWidth = painter.fontMetrics().horizontalAdvance(hint) + 2;
        constexpr double kHintInset = 12;
        const double shownFrom = std::max(0.0, state_.visibleOffset) + kHintInset;
        const double shownTo =
            std::min(state_.laneWidth, state_.visibleOffset + width()) - kHintInset;
        double left = (state_.laneWidth - textWidth) / 2;
        // For a lane of 6000 in an 800 pt view at offset 0, a 300 pt hint would start at 2850 and
        // is moved to 488. The outer max comes last, so a hint wider than the shown part keeps its
        // beginning visible.
        left = std::max(shownFrom, std::min(left, shownTo - textWidth));
        painter.drawText(QRectF(left, 0, textWidth, state_.trackHeight), Qt::AlignCenter, hint);
    }
}

}  // namespace mirel::timeline
