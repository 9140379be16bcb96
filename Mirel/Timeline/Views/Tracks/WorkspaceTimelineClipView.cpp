/*
 * Shows one camera animation clip on the timeline and turns mouse input on it into model calls.
 * setState() stores the clip and geometry, and refresh() then places the widget, retargets the
 * animations and updates accessibility. During a drag the stored clip stays as it was while the
 * model holds a preview, which layout, painting and the spoken duration all read through
 * previewRange(). A press records a target, a move past the threshold makes it a drag, and the
 * release either commits that drag or acts as a click. Hit testing, painting and the accessible
 * handles share the same layout numbers and must stay in step.
 */
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineClipView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineAccessibleMarker.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineClipNameEditor.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineTrackComponents.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineMotion.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::timeline {

namespace {
using Endpoint = scene::SceneCameraAnimationEndpoint;
constexpr double kDetailsMinimumHeight = 28;
constexpr double kMarkerMinimumHeight = 24;
constexpr double kDetailsInset = 20;

QColor clipWhite(double alpha) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}
}  // namespace

// Offsets count from the left of the grab area. For a non-compact clip with w 200 and hit 20, the
// grab area is 200 wide, the inset 0, and the handles start at -10 and 190, centred on the clip's
// edges. For a compact clip with w 10 and hit 20, the grab area is 40 wide, the body sits 15 in,
// and the handles start at 0 and 20, side by side.
WorkspaceTimelineClipLayout WorkspaceTimelineClipLayout::make(double w, double hit) {
    WorkspaceTimelineClipLayout layout;
    layout.visualWidth = w;
    layout.isCompact = w < kCompactWidth;
    layout.interactionWidth = layout.isCompact ? 2 * hit : std::max({w, 1.0, 4.0, hit});
    // The body is drawn at least 4 wide, so a very short clip stays visible; `visualWidth` keeps
    // the true width.
    layout.bodyWidth = std::max(w, 4.0);
    layout.sideInset = (layout.interactionWidth - layout.bodyWidth) / 2;
    layout.startEndpointOffset = layout.isCompact ? 0 : layout.sideInset - hit / 2;
    layout.endEndpointOffset =
        layout.isCompact ? hit : std::max(w, 1.0) + layout.sideInset - hit / 2;
    return layout;
}

WorkspaceTimelineClipDetailsContent workspaceTimelineClipDetailsContent(double width) {
    if (width >= WorkspaceTimelineClipView::kRenameMinimumWidth)
        return WorkspaceTimelineClipDetailsContent::nameAndDuration;
    if (width >= 52)
        return WorkspaceTimelineClipDetailsContent::duration;
    return WorkspaceTimelineClipDetailsContent::none;
}

WorkspaceTimelineClipView::WorkspaceTimelineClipView(WorkspaceTimelineModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    fill_ = new TimelineAnimatedValue(0.94, TimelineMotion::quickState(), this);
    markers_ = new TimelineAnimatedValue(0, TimelineMotion::quickState(), this);
    // Starts at 1, meaning no cross-fade is under way; paintEvent() draws the earlier look only
    // below that.
    lookChange_ = new TimelineAnimatedValue(1, TimelineMotion::quickState(), this);
    for (TimelineAnimatedValue* value : {fill_, markers_, lookChange_})
        connect(value, &TimelineAnimatedValue::valueChanged, this, [this] { update(); });
    editor_ = new WorkspaceTimelineClipNameEditor(this);
    // The clip id is read when the callback runs, not when it is set up, so it follows later
    // setState() calls.
    editor_->onCommit = [this](const std::string& name) { model_.renameClip(clip_.id, name); };
    editor_->onClosed = [this] { update(); };
}

WorkspaceTimelineClipView::~WorkspaceTimelineClipView() = default;

void WorkspaceTimelineClipView::setState(const scene::SceneCameraAnimationClip& clip,
                                         const WorkspaceTimelineGeometry& geometry,
                                         double clipHeight, double endpointHitWidth,
                                         QPointF storedStartOrigin) {
    // An empty id means that no clip has been set yet. This and the rename test compare against
    // the old `clip_`, so they must come before it is overwritten.
    const bool first = clip_.id.empty();
    const bool renamed = clip.name != clip_.name || clip.id != clip_.id;
    clip_ = clip;
    geometry_ = geometry;
    clipHeight_ = clipHeight;
    hitWidth_ = endpointHitWidth;
    origin_ = storedStartOrigin;
    if (first) {
        // A clip appears in its present look.
        look_ = surfaceLook();
        fill_->jumpTo(fillOpacity());
        markers_->jumpTo(markerOpacity());
    }
    setObjectName(QString::fromStdString("workspace.timeline.clip." + clip_.id));
    if (renamed || !accessibleName().size())
        refreshAccessibility();
    refresh();
}

// The model's preview wins only when it belongs to this clip; a drag of another clip leaves this
// one at its stored times.
std::pair<double, double> WorkspaceTimelineClipView::previewRange() const {
    if (const auto& preview = model_.clipDragPreview(); preview && preview->clipID == clip_.id)
        return {preview->startTime, preview->endTime};
    return {clip_.startTime, clip_.endTime};
}

// Width follows the previewed range, so a resize can make the clip compact, or wide again, in
// mid-drag. A range of 2.0 s to 4.5 s at 40 points per second gives 100.
WorkspaceTimelineClipLayout WorkspaceTimelineClipView::layout() const {
    const auto [lower, upper] = previewRange();
    return WorkspaceTimelineClipLayout::make((upper - lower) * geometry_.pointsPerSecond,
                                             hitWidth_);
}

bool WorkspaceTimelineClipView::acceptsInput() const {
    return !model_.hasUnsupportedAnimationData() && !model_.hasPendingTimelineMutation();
}

bool WorkspaceTimelineClipView::isRenaming() const {
    return editor_->isEditing();
}

// The order of the tests is the priority: a drag gives full opacity even though the pointer is
// usually also hovering.
double WorkspaceTimelineClipView::fillOpacity() const {
    if (activeDrag_)
        return 1.0;
    if (bodyHovered_ || hoveredEndpoint_)
        return 0.98;
    if (model_.focusedClipID() == clip_.id)
        return 0.98;
    return 0.94;
}

// Low or compact clips never aim for visible markers, whatever the hover, drag or focus state.
double WorkspaceTimelineClipView::markerOpacity() const {
    if (clipHeight_ < kMarkerMinimumHeight || layout().isCompact)
        return 0;
    if (bodyHovered_ || hoveredEndpoint_ || activeDrag_)
        return 1;
    return model_.focusedClipID() == clip_.id ? 1 : 0;
}

// The view's frame reaches past the grab area where the endpoint handles do: half a hit width on
// each side of a clip wider than the hit width, nothing on a compact clip.
namespace {
// With a start offset of -10 the frame grows by 10 on the left; a compact clip's offset of 0 adds
// nothing. Local x positions must subtract this value to reach grab-area coordinates.
double clipViewLeadingOutset(const WorkspaceTimelineClipLayout& layout) {
    return std::max(0.0, -layout.startEndpointOffset);
}
// With an end offset of 190, a hit width of 20 and a grab area of 200, the handle reaches 10 past
// the right edge.
double clipViewTrailingOutset(const WorkspaceTimelineClipLayout& layout, double hit) {
    return std::max(0.0, layout.endEndpointOffset + hit - layout.interactionWidth);
}
}  // namespace

// `origin_` belongs to the stored start, so only the difference to the previewed start is added. A
// clip stored at 2 s and previewed at 3 s, at 40 points per second, moves right by 40.
void WorkspaceTimelineClipView::place() {
    const WorkspaceTimelineClipLayout l = layout();
    const double lower = previewRange().first;
    // The body stands at the previewed start; the grab area reaches the side inset beyond it.
    const double left =
        origin_.x() + (lower - clip_.startTime) * geometry_.pointsPerSecond - l.sideInset;
    const double leading = clipViewLeadingOutset(l);
    const double trailing = clipViewTrailingOutset(l, hitWidth_);
    // The frame has extra room above and below for the shadow, since a widget cannot paint outside
    // itself. Vertical positions in the other methods therefore start at `kShadowRoom`.
    setGeometry(QRectF(left - leading, origin_.y() - kShadowRoom,
                       l.interactionWidth + leading + trailing, clipHeight_ + 2 * kShadowRoom)
                    .toAlignedRect());
}

void WorkspaceTimelineClipView::refresh() {
    place();
    refreshAnimatedState();
    refreshAccessibility();
    // The editor needs the details: a wide enough clip drawn tall enough.
    if (isRenaming() && (clipHeight_ < kDetailsMinimumHeight ||
                         std::max(layout().visualWidth, 1.0) < kRenameMinimumWidth))
        editor_->commit();
    update();
}

WorkspaceTimelineClipView::SurfaceLook WorkspaceTimelineClipView::surfaceLook() const {
    return {bodyHovered_ || hoveredEndpoint_.has_value(), model_.focusedClipID() == clip_.id,
            activeDrag_.has_value()};
}

double WorkspaceTimelineClipView::presentedFillOpacity() const {
    return fill_->value();
}

double WorkspaceTimelineClipView::presentedMarkerOpacity() const {
    return markers_->value();
}

double WorkspaceTimelineClipView::surfaceTransitionProgress() const {
    return lookChange_->value();
}

// Safe to call after any state change: the look is compared first, so an unchanged look does not
// restart the fade.
void WorkspaceTimelineClipView::refreshAnimatedState() {
    fill_->animateTo(fillOpacity());
    markers_->animateTo(markerOpacity());
    // A new look cross-fades from the one drawn before it.
    if (const SurfaceLook look = surfaceLook(); look != look_) {
        // Only one earlier look is kept. A change during a fade starts again from the look that
        // was fading in, not from the blend on screen.
        previousLook_ = look_;
        look_ = look;
        lookChange_->jumpTo(0);
        lookChange_->animateTo(1);
    }
}

void WorkspaceTimelineClipView::refreshAccessibility() {
    setAccessibleName(WorkspaceTimelineClipNamePresentation::displayedName(clip_.name));
    const auto [lower, upper] = previewRange();
    setAccessibleDescription(
        QString::fromStdString(WorkspaceTimelineTimecode::durationString(upper - lower)));
    // The two elements are created together on first use and owned by this widget, so testing one
    // covers both.
    if (startElement_ == nullptr) {
        startElement_ =
            new WorkspaceTimelineAccessibleMarker("workspace.timeline.startEndpoint", this);
        endElement_ = new WorkspaceTimelineAccessibleMarker("workspace.timeline.endEndpoint", this);
    }
    startElement_->setAccessibleName(widgets::localized("workspace.timeline.startEndpoint"));
    endElement_->setAccessibleName(widgets::localized("workspace.timeline.endEndpoint"));
    // Over the handles' hit areas (a compact clip's two handles tile its grab area).
    const WorkspaceTimelineClipLayout l = layout();
    const double leading = clipViewLeadingOutset(l);
    // Adds the leading outset to move from grab-area to widget coordinates, the reverse of
    // targetAt().
    const auto handle = [&](double offset) {
        return QRectF(leading + offset, kShadowRoom, hitWidth_, clipHeight_).toAlignedRect();
    };
    startElement_->setGeometry(handle(l.startEndpointOffset));
    endElement_->setGeometry(handle(l.endEndpointOffset));
}

// The end handle is tested first, so it wins wherever the two overlap. The ranges are half open:
// on a compact clip with a hit width of 20, 19.9 belongs to the start handle and 20 to the end
// handle.
WorkspaceTimelineClipView::Target WorkspaceTimelineClipView::targetAt(double x) const {
    const WorkspaceTimelineClipLayout l = layout();
    const double local = x - clipViewLeadingOutset(l);
    // The handles lie over the grab area; on a compact clip they tile it.
    if (local >= l.endEndpointOffset && local < l.endEndpointOffset + hitWidth_)
        return Target::endHandle;
    if (local >= l.startEndpointOffset && local < l.startEndpointOffset + hitWidth_)
        return Target::startHandle;
    return Target::body;
}

// Leaves out the shadow's room above and below, so the shadow neither highlights nor grabs the
// clip.
bool WorkspaceTimelineClipView::inClipBand(QPointF point) const {
    return point.x() >= 0 && point.x() < width() && point.y() >= kShadowRoom &&
           point.y() < kShadowRoom + clipHeight_;
}

// Body and endpoint are never hovered together. Any point outside the band clears both, which is
// how leaveEvent() ends the hover.
void WorkspaceTimelineClipView::setHover(QPointF point) {
    bool body = false;
    std::optional<Endpoint> endpoint;
    if (inClipBand(point)) {
        switch (targetAt(point.x())) {
            case Target::body:
                body = true;
                break;
            case Target::startHandle:
                endpoint = Endpoint::start;
                break;
            case Target::endHandle:
                endpoint = Endpoint::end;
                break;
        }
    }
    // Mouse moves arrive in quick succession; most change nothing and need no repaint.
    if (body == bodyHovered_ && endpoint == hoveredEndpoint_)
        return;
    bodyHovered_ = body;
    hoveredEndpoint_ = endpoint;
    refreshAnimatedState();
    update();
}

// `activeDrag_` must be set, as it is dereferenced here. Times are worked out from the stored clip
// and the whole distance since the press, so repeated calls do not add up: 30 points at 60 per
// second is always 0.5 s from the stored time.
void WorkspaceTimelineClipView::preview(double translation) const {
    // The lower bound avoids dividing by zero when the scale is 0.
    const double delta = translation / std::max(geometry_.pointsPerSecond, 1e-9);
    switch (*activeDrag_) {
        case WorkspaceTimelineClipDragKind::move:
            model_.previewMoveClip(clip_.id, clip_.startTime + delta);
            break;
        case WorkspaceTimelineClipDragKind::resizeStart:
            model_.previewResizeClip(clip_.id, Endpoint::start, clip_.startTime + delta,
                                     clip_.endTime);
            break;
        case WorkspaceTimelineClipDragKind::resizeEnd:
            model_.previewResizeClip(clip_.id, Endpoint::end, clip_.startTime,
                                     clip_.endTime + delta);
            break;
    }
}

void WorkspaceTimelineClipView::mousePressEvent(QMouseEvent* event) {
    // A press in the shadow's room is taken and does nothing.
    if (event->button() != Qt::LeftButton || !acceptsInput() || !inClipBand(event->position())) {
        event->accept();
        return;
    }
    pressed_ = targetAt(event->position().x());
    // Global coordinates are needed because the widget itself moves during a drag; a local
    // position would shift along with it.
    pressGlobal_ = event->globalPosition();
    model_.pressClip(clip_.id);
    event->accept();
}

void WorkspaceTimelineClipView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        if (acceptsInput())
            setHover(event->position());
        // The cursor changes even while input is refused, but the hover highlight above does not.
        setCursor(!inClipBand(event->position())                    ? Qt::ArrowCursor
                  : targetAt(event->position().x()) == Target::body ? Qt::OpenHandCursor
                                                                    : Qt::SizeHorCursor);
        return;
    }
    const QPointF translation = event->globalPosition() - pressGlobal_;
    if (!activeDrag_) {
        // Distance counts in both directions, though only the horizontal part moves the clip. A
        // purely vertical pull can thus start a drag with a translation of 0.
        if (std::hypot(translation.x(), translation.y()) < kDragThreshold)
            return;
        activeDrag_ = *pressed_ == Target::body ? WorkspaceTimelineClipDragKind::move
                      : *pressed_ == Target::startHandle
                          ? WorkspaceTimelineClipDragKind::resizeStart
                          : WorkspaceTimelineClipDragKind::resizeEnd;
        if (*activeDrag_ == WorkspaceTimelineClipDragKind::move)
            setCursor(Qt::ClosedHandCursor);
        refreshAnimatedState();
    }
    preview(translation.x());
}

void WorkspaceTimelineClipView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    // Taking the value and clearing it in one step ends the press on every path below, including
    // the early returns.
    const Target target = *std::exchange(pressed_, std::nullopt);
    model_.releaseClipPress();
    // Clearing `activeDrag_` here makes the fill and marker animations settle back to their hover
    // or focus level once refreshed.
    if (const auto kind = std::exchange(activeDrag_, std::nullopt)) {
        // Commits only a drag the model still holds: one the timeline cancelled commits nothing.
        if (model_.hasActiveClipDrag(clip_.id, *kind)) {
            const double translation = event->globalPosition().x() - pressGlobal_.x();
            const double delta = translation / std::max(geometry_.pointsPerSecond, 1e-9);
            // Put back for a moment because preview() needs the kind. This last preview uses the
            // release position, which may differ from that of the last move event.
            activeDrag_ = kind;
            preview(translation);
            activeDrag_.reset();
            if (*kind == WorkspaceTimelineClipDragKind::move)
                model_.moveClip(clip_.id, clip_.startTime + delta);
            else if (*kind == WorkspaceTimelineClipDragKind::resizeStart)
                model_.resizeClip(clip_.id, clip_.startTime + delta, clip_.endTime);
            else
                model_.resizeClip(clip_.id, clip_.startTime, clip_.endTime + delta);
        }
        setCursor(target == Target::body ? Qt::OpenHandCursor : Qt::SizeHorCursor);
        refreshAnimatedState();
        update();
        // A finished drag is not also a click, so it changes no selection here, even when the
        // model had already dropped the drag.
        return;
    }
    // Checked again because the model may have stopped taking edits since the press.
    if (!acceptsInput())
        return;
    // Reached only when the pointer never passed the drag threshold: selection happens on release,
    // not on press.
    switch (target) {
        case Target::body:
            model_.selectClip(clip_.id);
            break;
        case Target::startHandle:
            model_.selectEndpoint(Endpoint::start, clip_.id);
            break;
        case Target::endHandle:
            model_.selectEndpoint(Endpoint::end, clip_.id);
            break;
    }
}

// Qt delivers the second press of a double click as this event instead of a press event, so it is
// forwarded by hand; without that the following release would find no press and be ignored.
void WorkspaceTimelineClipView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The press of the second click; renaming opens only from the grab area of a wide clip.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton && acceptsInput() && inClipBand(event->position()) &&
        targetAt(event->position().x()) == Target::body &&
        std::max(layout().visualWidth, 1.0) >= kRenameMinimumWidth) {
        model_.selectClip(clip_.id);
        beginRenaming();
    }
}

// Returns false, with nothing opened, when the clip is too low or narrow for its details or takes
// no input.
bool WorkspaceTimelineClipView::beginRenaming() {
    const WorkspaceTimelineClipLayout l = layout();
    if (clipHeight_ < kDetailsMinimumHeight || std::max(l.visualWidth, 1.0) < kRenameMinimumWidth ||
        !acceptsInput())
        return false;
    // Leaves 20 on each side within limits: a clip 120 wide gets a field of 80, and one 300 wide
    // gets 128 rather than 260.
    const double width = std::clamp(std::max(l.visualWidth, 1.0) - 2 * kDetailsInset, 48.0, 128.0);
    const double left = clipViewLeadingOutset(l) + l.sideInset + (l.visualWidth - width) / 2;
    // Must match the text block in paintEvent(), as the field replaces the name drawn there. For a
    // clip 53 high the name line starts at 10 and is 15 tall; the field runs from 9 to 27, where
    // the duration row begins.
    const double top = kShadowRoom + std::max((clipHeight_ - 33) / 2, 0.0) - 1;
    editor_->setGeometry(QRectF(left, top, width, 18).toAlignedRect());
    editor_->beginEditing(clip_.name);
    update();
    return true;
}

void WorkspaceTimelineClipView::leaveEvent(QEvent* event) {
    setHover(QPointF(-1, -1));
    QWidget::leaveEvent(event);
}

// Built on the first request and then reused. The delete action reads the clip id when triggered,
// so it applies to the clip shown at that moment.
QMenu* WorkspaceTimelineClipView::contextMenu() {
    if (menu_ == nullptr) {
        menu_ = new QMenu(this);
        menu_->setObjectName("workspace.timeline.clipMenu");
        QAction* remove =
            menu_->addAction(widgets::Icons::icon("trash", widgets::Palette::destructive()),
                             widgets::localized("workspace.timeline.deleteAnimation"));
        remove->setObjectName("workspace.timeline.deleteAnimation");
        connect(remove, &QAction::triggered, this, [this] { model_.removeClip(clip_.id); });
        widgets::Localization::shared().track(remove, [remove] {
            remove->setText(widgets::localized("workspace.timeline.deleteAnimation"));
        });
    }
    return menu_;
}

void WorkspaceTimelineClipView::contextMenuEvent(QContextMenuEvent* event) {
    // No menu opens during a drag, so the clip cannot be deleted from it while it is being moved.
    if (!acceptsInput() || activeDrag_ || !inClipBand(event->pos())) {
        event->accept();
        return;
    }
    contextMenu()->popup(event->globalPos());
    event->accept();
}

// Clearing `pressed_` makes later moves count as hovering and the coming release do nothing. The
// model is not told, so its own press or drag state has to be ended by the caller.
void WorkspaceTimelineClipView::cancelGesture() {
    pressed_.reset();
    if (activeDrag_) {
        activeDrag_.reset();
        refreshAnimatedState();
        update();
    }
}

void WorkspaceTimelineClipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on y = 0 is the top of the clip, not of the widget.
    painter.translate(0, kShadowRoom);
    const WorkspaceTimelineClipLayout l = layout();
    const double originX = clipViewLeadingOutset(l);
    const QRectF body(originX + l.sideInset, 0, l.bodyWidth, clipHeight_);
    const double change = std::clamp(lookChange_->value(), 0.0, 1.0);
    // The earlier look is painted at full strength and the new one over it at the progress value,
    // so at 0.25 the new look covers a quarter. Fading both would let the background show through
    // halfway.
    if (change < 1) {
        WorkspaceTimelineClipSurface{fill_->value(), previousLook_.hovered, previousLook_.selected,
                                     previousLook_.dragging, clip_.resolvedEasingPreset()}
            .paint(painter, body);
        painter.setOpacity(change);
    }
    WorkspaceTimelineClipSurface{fill_->value(), look_.hovered, look_.selected, look_.dragging,
                                 clip_.resolvedEasingPreset()}
        .paint(painter, body);
    // Without this reset the texts and markers would fade in with each change of look.
    painter.setOpacity(1);

    const auto [lower, upper] = previewRange();
    const double width = std::max(l.visualWidth, 1.0);
    const QRectF details(originX + l.sideInset, 0, width, clipHeight_);
    if (clipHeight_ >= kDetailsMinimumHeight) {
        const QString duration =
            QString::fromStdString(WorkspaceTimelineTimecode::durationString(upper - lower));
        switch (workspaceTimelineClipDetailsContent(width)) {
            case WorkspaceTimelineClipDetailsContent::nameAndDuration: {
                const QRectF inner = details.adjusted(kDetailsInset, 0, -kDetailsInset, 0);
                // The block is 33 tall: a 15 name line, a gap of 2 and a 16 duration row. On a
                // lower clip it starts at the top edge instead of above it.
                const double top = std::max((clipHeight_ - 33) / 2, 0.0);
                // The name is left out while the editor lies in its place; the duration stays
                // visible below.
                if (!isRenaming()) {
                    painter.setFont(widgets::Typography::font(12, QFont::Medium));
                    painter.setPen(clipWhite(0.62));
                    const QString name =
                        WorkspaceTimelineClipNamePresentation::displayedName(clip_.name);
                    painter.drawText(
                        QRectF(inner.left(), top, inner.width(), 15), Qt::AlignCenter,
                        painter.fontMetrics().elidedText(name, Qt::ElideRight, int(inner.width())));
                }
                const QFont font = widgets::Typography::font(13, QFont::Medium);
                painter.setFont(font);
                const double textWidth = painter.fontMetrics().horizontalAdvance(duration);
                // The row is a 12 icon, a gap of 4 and the text, centred as one unit: a text 44
                // wide gives a row of 60. The text starts 16 in, just past the icon and gap.
                const double rowWidth = std::min(12 + 4 + textWidth, inner.width());
                const double rowLeft = inner.center().x() - rowWidth / 2;
                const QRectF row(rowLeft, top + 17, rowWidth, 16);
                widgets::Icons::icon("clock", Qt::white)
                    .paint(&painter, QRectF(row.left(), row.top() + 2, 12, 12).toRect());
                painter.setPen(Qt::white);
                painter.drawText(row.adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                                 duration);
                break;
            }
            case WorkspaceTimelineClipDetailsContent::duration:
                painter.setFont(widgets::Typography::font(11, QFont::Medium));
                painter.setPen(clipWhite(0.9));
                painter.drawText(details, Qt::AlignCenter, duration);
                break;
            case WorkspaceTimelineClipDetailsContent::none:
                break;
        }
    }

    // The endpoint markers: a capsule 6.5 pt inside each handle's centre.
    const double level = std::clamp(markers_->value(), 0.0, 1.0);
    // Size is tested again besides the level, because the level is still fading towards 0 just
    // after a clip becomes compact or low.
    if (level > 0 && !l.isCompact && clipHeight_ >= kMarkerMinimumHeight) {
        // Leaves 4 free above and below, up to a height of 30: a clip 30 high gets 22, one 60 high
        // gets 30.
        const double height = std::max(std::min(clipHeight_ - 8, 30.0), 2.0);
        for (const Endpoint endpoint : {Endpoint::start, Endpoint::end}) {
            const bool start = endpoint == Endpoint::start;
            // With a hit width of 20, the start handle spans 0 to 20 of the widget and the clip's
            // edge is at 10, so the capsule is centred at 16.5.
            const double centre = originX + (start ? l.startEndpointOffset : l.endEndpointOffset) +
                                  hitWidth_ / 2 + (start ? 6.5 : -6.5);
            // The selected or hovered endpoint gets full white, the other 0.76, and both are
            // scaled by the fade level.
            const bool strong =
                model_.isSelectedEndpoint(endpoint, clip_.id) || hoveredEndpoint_ == endpoint;
            painter.setPen(Qt::NoPen);
            painter.setBrush(clipWhite((strong ? 1.0 : 0.76) * level));
            painter.drawRoundedRect(QRectF(centre - 1.5, (clipHeight_ - height) / 2, 3, height),
                                    1.5, 1.5);
        }
    }
}

}  // namespace mirel::timeline
