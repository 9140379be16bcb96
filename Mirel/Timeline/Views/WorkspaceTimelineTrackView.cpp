#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationInsertionPolicy.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/UnicodeText.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineAudioPresenting.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineVideoTrimTrack.h"
#include "Mirel/Timeline/Playback/WorkspacePlaybackPresentationClock.h"
#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineAudioWaveformView.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineTrackComponents.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineVideoTrimBar.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineMotion.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;
constexpr double kEdgeWidth = 8;
constexpr double kRevealMargin = 44;
constexpr double kDragThreshold = 1;
constexpr std::size_t kMaximumNameCharacters = 10;
}  // namespace

double WorkspaceTimelineGeometry::contentX(double t) const {
    return kLeadingInset + pointsPerSecond * std::min(std::max(t, 0.0), duration);
}

double WorkspaceTimelineGeometry::time(double x) const {
    double t = (x - kLeadingInset) / (pointsPerSecond > 1 ? pointsPerSecond : 1);
    return std::min(std::max(t, 0.0), duration);
}

double WorkspaceTimelineGeometry::contentWidth() const {
    return std::max(viewportWidth, duration * pointsPerSecond + 2 * kLeadingInset +
                                       std::max(viewportWidth - 2 * kLeadingInset, 0.0));
}

double WorkspaceTimelineGeometry::majorTickInterval() const {
    double raw = pointsPerSecond <= 1 ? 150 : 150 / pointsPerSecond;
    double base = std::pow(10.0, std::floor(std::log10(std::max(raw, 0.001))));
    for (double factor : {1.0, 2.0, 5.0})
        if (raw <= factor * base)
            return factor * base;
    return 10 * base;
}

WorkspaceTimelineTrackView::WorkspaceTimelineTrackView(WorkspaceTimelineModel& model,
                                                       QWidget* parent)
    : QWidget(parent), model_(model), lastZoom_(model.zoom()), lastTime_(model.currentTime()) {
    setObjectName("workspace.timeline.tracks");
    setAccessibleName(widgets::localized("workspace.timeline.title"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(static_cast<int>(kAnimationTrackTop + kAnimationTrackHeight));
    reveal_ = new TimelineAnimatedValue(1, TimelineMotion::trackReveal(), this);
    connect(reveal_, &TimelineAnimatedValue::valueChanged, this, [this] { update(); });
    expansion_ = new TimelineAnimatedValue(1, TimelineMotion::spring(), this);
    for (TimelineAnimatedValue** state : {&barHover_, &handleHover_, &barDrag_}) {
        *state = new TimelineAnimatedValue(0, TimelineMotion::quickState(), this);
        connect(*state, &TimelineAnimatedValue::valueChanged, this, [this] { update(); });
    }
    connect(expansion_, &TimelineAnimatedValue::valueChanged, this,
            &WorkspaceTimelineTrackView::placeTrimBar);
    connect(&model_, &WorkspaceTimelineModel::changed, this,
            &WorkspaceTimelineTrackView::modelChanged);
    connect(&model_.playbackCoordinator().presentationClock(),
            &WorkspacePlaybackPresentationClock::timeChanged, this, [this](double time) {
                if (model_.isPlaying()) {
                    revealPlayheadIfNeeded(time);
                    update();
                }
            });
}

WorkspaceTimelineTrackView::~WorkspaceTimelineTrackView() = default;

double WorkspaceTimelineTrackView::presentedDuration() const {
    return durationPreview_ ? *durationPreview_ : model_.canvasDuration();
}

WorkspaceTimelineGeometry WorkspaceTimelineTrackView::geometry() const {
    return {std::max(presentedDuration(), 0.0), model_.zoom() * 150, double(width())};
}

double WorkspaceTimelineTrackView::maximumScrollOffset() const {
    WorkspaceTimelineGeometry g = geometry();
    return std::max(std::max(g.viewportWidth, g.contentWidth()) - width(), 0.0);
}

void WorkspaceTimelineTrackView::scrollTo(double offset) {
    double clamped = std::min(std::max(offset, 0.0), maximumScrollOffset());
    if (clamped == scrollOffset_)
        return;
    scrollOffset_ = clamped;
    placeTrimBar();
    if (nameEditor_ != nullptr)
        commitRename();
    update();
}

double WorkspaceTimelineTrackView::xForTime(double time) const {
    return geometry().contentX(time) - scrollOffset_;
}

double WorkspaceTimelineTrackView::timeAtX(double x) const {
    return geometry().time(x + scrollOffset_);
}

void WorkspaceTimelineTrackView::revealPlayheadIfNeeded(double time) {
    if (width() <= 88)
        return;
    WorkspaceTimelineGeometry g = geometry();
    double x = g.contentX(time);
    if (x < scrollOffset_ + kRevealMargin)
        scrollTo(x - kRevealMargin);
    else if (x > scrollOffset_ + width() - kRevealMargin)
        scrollTo(x - width() + kRevealMargin);
}

void WorkspaceTimelineTrackView::preserveZoomAnchor(double z0, double z1) {
    if (width() <= 0 || !(z0 > 0) || !(z1 > 0))
        return;
    double duration = presentedDuration();
    double x0 = z0 * 150 * std::min(std::max(model_.currentTime(), 0.0), duration) +
                WorkspaceTimelineGeometry::kLeadingInset;
    double anchor =
        (x0 >= scrollOffset_ && x0 <= scrollOffset_ + width()) ? x0 - scrollOffset_ : width() * 0.5;
    double pps0 = z0 * 150;
    double instant = anchor + scrollOffset_ - WorkspaceTimelineGeometry::kLeadingInset;
    if (pps0 > 1)
        instant /= pps0;
    instant = std::min(std::max(instant, 0.0), duration);
    scrollTo(z1 * 150 * instant + WorkspaceTimelineGeometry::kLeadingInset - anchor);
}

QRectF WorkspaceTimelineTrackView::clipRect(const std::string& clipID) const {
    std::optional<scene::SceneCameraAnimationClip> clip = model_.clip(clipID);
    return clip ? clipRect(*clip) : QRectF();
}

QRectF WorkspaceTimelineTrackView::clipRect(const scene::SceneCameraAnimationClip& clip) const {
    const std::string& clipID = clip.id;
    double start = clip.startTime;
    double end = clip.endTime;
    if (const auto& preview = model_.clipDragPreview(); preview && preview->clipID == clipID) {
        start = preview->startTime;
        end = preview->endTime;
    }
    double left = xForTime(start);
    return QRectF(left, layout().animationTop, std::max(xForTime(end) - left, 1.0),
                  layout().animationHeight);
}

bool WorkspaceTimelineTrackView::acceptsInput() const {
    return !model_.hasUnsupportedAnimationData() && !model_.hasPendingTimelineMutation();
}

void WorkspaceTimelineTrackView::modelChanged() {
    double zoom = model_.zoom();
    if (zoom != lastZoom_) {
        preserveZoomAnchor(lastZoom_, zoom);
        lastZoom_ = zoom;
    }
    if (model_.currentTime() != lastTime_) {
        lastTime_ = model_.currentTime();
        if (!model_.isPlaying())
            revealPlayheadIfNeeded(lastTime_);
    }
    if (durationPreview_ && !model_.hasPendingTimelineMutation() && gesture_ != Gesture::duration)
        durationPreview_.reset();
    placeTrimBar();
    update();
}

WorkspaceTimelineTrackView::Hit WorkspaceTimelineTrackView::hitTest(QPointF p) const {
    if (p.y() < layout().durationTop)
        return {Gesture::scrub, {}};
    if (p.y() < layout().durationTop + kDurationBarHeight) {
        double handle = xForTime(presentedDuration());
        if (std::fabs(p.x() - handle) <= kEdgeWidth)
            return {Gesture::duration, {}};
        return {Gesture::scrub, {}};
    }
    if (p.y() < layout().animationTop)
        return {Gesture::scrub, {}};
    if (!showsAnimationTrack_ || p.y() > layout().animationTop + layout().animationHeight)
        return {};

    for (const scene::SceneCameraAnimationClip& clip : model_.clips()) {
        QRectF rect = clipRect(clip);
        if (p.x() < rect.left() - kEdgeWidth / 2 || p.x() > rect.right() + kEdgeWidth / 2)
            continue;
        double edge = std::min(kEdgeWidth, rect.width() / 3);
        if (p.x() <= rect.left() + edge)
            return {Gesture::resizeStart, clip.id};
        if (p.x() >= rect.right() - edge)
            return {Gesture::resizeEnd, clip.id};
        return {Gesture::move, clip.id};
    }
    return {Gesture::insert, {}};
}

void WorkspaceTimelineTrackView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    // A press anywhere but on the trim bar leaves the trim track.
    if (trimTrack_)
        trimTrack_->setSelected(false);
    if (nameEditor_ != nullptr)
        commitRename();
    Hit hit = hitTest(event->position());
    gesture_ = Gesture::none;
    if (!acceptsInput() || model_.clipDragPreview())
        return;
    gesture_ = hit.gesture;
    gestureClipID_ = hit.clipID;
    pressPoint_ = event->position();
    dragged_ = false;
    if (std::optional<scene::SceneCameraAnimationClip> clip = model_.clip(hit.clipID)) {
        pressStart_ = clip->startTime;
        pressEnd_ = clip->endTime;
    }
    switch (gesture_) {
        case Gesture::scrub:
            model_.scrub(timeAtX(event->position().x()));
            break;
        case Gesture::move:
            model_.selectClip(hit.clipID);
            break;
        case Gesture::resizeStart:
            model_.selectEndpoint(scene::SceneCameraAnimationEndpoint::start, hit.clipID);
            break;
        case Gesture::resizeEnd:
            model_.selectEndpoint(scene::SceneCameraAnimationEndpoint::end, hit.clipID);
            break;
        default:
            break;
    }
}

void WorkspaceTimelineTrackView::mouseMoveEvent(QMouseEvent* event) {
    QPointF p = event->position();
    hoverPoint_ = p;
    // The pointer over the animation track expands it (the trim bar expands itself on use).
    if (gesture_ == Gesture::none && showsVideoTrack() && showsAnimationTrack_ && expandedVideo_) {
        const VerticalLayout l = layout();
        if (p.y() >= l.animationTop && p.y() < l.animationTop + l.animationHeight) {
            setExpandedVideo(false);
        }
    }
    update();
    if (gesture_ == Gesture::none) {
        if (p.y() >= 0 && p.y() <= height() && !model_.isPlaying())
            model_.presentSkimmer(timeAtX(p.x()));
        Hit hit = hitTest(p);
        setCursor(hit.gesture == Gesture::resizeStart || hit.gesture == Gesture::resizeEnd ||
                          hit.gesture == Gesture::duration
                      ? Qt::SizeHorCursor
                      : Qt::ArrowCursor);
        return;
    }
    double dx = p.x() - pressPoint_.x();
    if (std::fabs(dx) >= kDragThreshold)
        dragged_ = true;
    double pps = geometry().pointsPerSecond;
    double shift = dx / pps;
    switch (gesture_) {
        case Gesture::scrub:
            model_.scrub(timeAtX(p.x()));
            break;
        case Gesture::move:
            if (dragged_)
                model_.previewMoveClip(gestureClipID_, pressStart_ + shift);
            break;
        case Gesture::resizeStart:
            if (dragged_)
                model_.previewResizeClip(gestureClipID_, scene::SceneCameraAnimationEndpoint::start,
                                         pressStart_ + shift, pressEnd_);
            break;
        case Gesture::resizeEnd:
            if (dragged_)
                model_.previewResizeClip(gestureClipID_, scene::SceneCameraAnimationEndpoint::end,
                                         pressStart_, pressEnd_ + shift);
            break;
        case Gesture::insert:
            if (dragged_) {
                insertionPreview_.reset();
                if (auto candidate = scene::CameraAnimationInsertionPolicy::draggedCandidate(
                        model_.document(), timeAtX(pressPoint_.x()), timeAtX(p.x())))
                    insertionPreview_ = std::make_pair(candidate->startTime, candidate->endTime);
                update();
            }
            break;
        case Gesture::duration:
            model_.pause();
            durationPreview_ = model_.allowedTimelineDuration(
                std::max((std::clamp(p.x(), 0.0, double(width())) + scrollOffset_ -
                          WorkspaceTimelineGeometry::kLeadingInset) /
                             geometry().pointsPerSecond,
                         0.0));
            update();
            break;
        case Gesture::none:
            break;
    }
}

void WorkspaceTimelineTrackView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    Gesture gesture = std::exchange(gesture_, Gesture::none);
    double shift = (event->position().x() - pressPoint_.x()) / geometry().pointsPerSecond;
    switch (gesture) {
        case Gesture::move:
            if (model_.hasActiveClipDrag(gestureClipID_, WorkspaceTimelineClipDragKind::move)) {
                model_.previewMoveClip(gestureClipID_, pressStart_ + shift);
                model_.moveClip(gestureClipID_, pressStart_ + shift);
            }
            break;
        case Gesture::resizeStart:
            if (model_.hasActiveClipDrag(gestureClipID_,
                                         WorkspaceTimelineClipDragKind::resizeStart)) {
                model_.previewResizeClip(gestureClipID_, scene::SceneCameraAnimationEndpoint::start,
                                         pressStart_ + shift, pressEnd_);
                model_.resizeClip(gestureClipID_, pressStart_ + shift, pressEnd_);
            }
            break;
        case Gesture::resizeEnd:
            if (model_.hasActiveClipDrag(gestureClipID_,
                                         WorkspaceTimelineClipDragKind::resizeEnd)) {
                model_.previewResizeClip(gestureClipID_, scene::SceneCameraAnimationEndpoint::end,
                                         pressStart_, pressEnd_ + shift);
                model_.resizeClip(gestureClipID_, pressStart_, pressEnd_ + shift);
            }
            break;
        case Gesture::insert:
            if (insertionPreview_) {
                auto [start, end] = *insertionPreview_;
                insertionPreview_.reset();
                model_.enqueueAnimationCreation(start, end, model_.document().revision);
            } else if (!dragged_) {
                model_.addAnimation(timeAtX(event->position().x()));
            }
            update();
            break;
        case Gesture::duration:
            if (durationPreview_) {
                double allowed = *durationPreview_;
                if (std::fabs(allowed - model_.canvasDuration()) <= 1e-6)
                    durationPreview_.reset();
                else
                    model_.updateDuration(allowed);
            }
            update();
            break;
        default:
            break;
    }
}

void WorkspaceTimelineTrackView::mouseDoubleClickEvent(QMouseEvent* event) {
    Hit hit = hitTest(event->position());
    if (hit.gesture == Gesture::move && acceptsInput())
        beginRename(hit.clipID);
}

void WorkspaceTimelineTrackView::beginRename(const std::string& clipID) {
    std::optional<scene::SceneCameraAnimationClip> clip = model_.clip(clipID);
    if (!clip || !acceptsInput())
        return;
    if (nameEditor_ == nullptr) {
        nameEditor_ = new QLineEdit(this);
        nameEditor_->setObjectName("workspace.timeline.clipNameEditor");
        nameEditor_->setFont(widgets::Typography::workspaceChromeLabel());
        // The name is limited to 10 characters as a person counts them (grapheme clusters).
        connect(nameEditor_, &QLineEdit::textEdited, nameEditor_, [editor = nameEditor_] {
            QString text = editor->text();
            while (!text.isEmpty() &&
                   support::graphemeClusterCount(text.toStdString()) > kMaximumNameCharacters) {
                int cursor = editor->cursorPosition();
                QString trimmed = text;
                trimmed.chop(1);
                while (!trimmed.isEmpty() && trimmed.back().isLowSurrogate())
                    trimmed.chop(1);
                text = trimmed;
                editor->setText(text);
                editor->setCursorPosition(std::min<int>(cursor, text.size()));
            }
        });
        connect(nameEditor_, &QLineEdit::returnPressed, this,
                &WorkspaceTimelineTrackView::commitRename);
    }
    renamingClipID_ = clipID;
    QRectF rect = clipRect(clipID).adjusted(6, 10, -6, -10);
    nameEditor_->setGeometry(rect.toRect());
    nameEditor_->setText(QString::fromStdString(clip->name));
    nameEditor_->selectAll();
    nameEditor_->show();
    nameEditor_->setFocus();
}

void WorkspaceTimelineTrackView::commitRename() {
    if (nameEditor_ == nullptr)
        return;
    QLineEdit* editor = std::exchange(nameEditor_, nullptr);
    std::string clipID = std::exchange(renamingClipID_, {});
    std::string name = editor->text().toStdString();
    editor->hide();
    editor->deleteLater();
    model_.renameClip(clipID, name);
    setFocus();
}

void WorkspaceTimelineTrackView::abandonInteraction() {
    gesture_ = Gesture::none;
    if (trimBar_ != nullptr)
        trimBar_->cancelInteraction();
    insertionPreview_.reset();
    if (nameEditor_ != nullptr) {
        nameEditor_->hide();
        nameEditor_->deleteLater();
        nameEditor_ = nullptr;
        renamingClipID_.clear();
    }
    if (!model_.hasPendingTimelineMutation())
        durationPreview_.reset();
    model_.cancelActiveClipDrag();
    update();
}

void WorkspaceTimelineTrackView::leaveEvent(QEvent* event) {
    hoverPoint_.reset();
    update();
    model_.clearSkimmer();
    QWidget::leaveEvent(event);
}

void WorkspaceTimelineTrackView::wheelEvent(QWheelEvent* event) {
    QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        double factor = delta.y() > 0 ? 1.25 : 0.8;
        model_.setZoom(std::min(std::max(model_.zoom() * factor, 0.05), 20.0));
    } else {
        int step = delta.x() != 0 ? delta.x() : delta.y();
        scrollTo(scrollOffset_ - step / 2.0);
    }
    event->accept();
}

void WorkspaceTimelineTrackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scrollTo(scrollOffset_);
    placeTrimBar();
}

double WorkspaceTimelineTrackView::frameRate() const {
    return model_.frameRate();
}

WorkspaceTimelineTrackView::VerticalLayout WorkspaceTimelineTrackView::layout() const {
    const bool video = showsVideoTrack();
    VerticalLayout l;
    if (showsAnimationTrack_ && video) {
        l.rulerHeight = 22;
        l.durationTop = 26;
        l.animationTop = 84;
        // Between the two stacked layouts as the expansion springs from one to the other.
        const double video = std::clamp(expansion_->value(), 0.0, 1.0);
        l.animationHeight = 46 + (18 - 46) * video;
        l.videoTop = 142 + (114 - 142) * video;
        l.videoCap = 18 + (46 - 18) * video;
    } else if (video) {
        l.animationHeight = 0;
        l.videoTop = 110;
        l.videoCap = 46;
    }
    l.videoHeight = video ? std::min(std::max(height() - l.videoTop, 0.0), l.videoCap) : 0;
    return l;
}

bool WorkspaceTimelineTrackView::showsVideoTrack() const {
    return trimTrack_ && trimTrack_->source().has_value();
}

void WorkspaceTimelineTrackView::setVideoTrimTrack(WorkspaceTimelineVideoTrimTrack* track) {
    trimTrack_ = track;
    if (!trimTrack_) {
        delete trimBar_;
        trimBar_ = nullptr;
        update();
        return;
    }
    WorkspaceTimelineVideoTrimBar::Callbacks callbacks;
    callbacks.onSelect = [this] {
        if (trimTrack_)
            trimTrack_->setSelected(true);
        setExpandedVideo(true);
    };
    callbacks.onScrubRequested = [this](double t) {
        if (!model_.hasPendingTimelineMutation() && !model_.clipDragPreview())
            model_.scrub(t);
    };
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
    connect(trimTrack_, &WorkspaceTimelineVideoTrimTrack::changed, this,
            &WorkspaceTimelineTrackView::placeTrimBar);
    placeTrimBar();
}

void WorkspaceTimelineTrackView::placeTrimBar() {
    if (!trimBar_)
        return;
    const auto duration = trimTrack_ ? trimTrack_->loadedDuration() : std::nullopt;
    const auto range = trimTrack_ ? trimTrack_->presentedTrim() : std::nullopt;
    const VerticalLayout l = layout();
    if (!showsVideoTrack() || !duration || !range || l.videoHeight <= 0) {
        trimBar_->hide();
        update();
        return;
    }
    const WorkspaceTimelineGeometry g = geometry();
    const double left = xForTime(0);
    const double width = std::max(g.pointsPerSecond * std::min(*duration, g.duration), 1.0);
    trimBar_->setGeometry(QRectF(left, l.videoTop, width, l.videoHeight).toRect());
    trimBar_->setState(*duration, *range, frameRate(), !trimTrack_->isMutatingDevice(),
                       trimTrack_->isSelected());
    trimBar_->setAudio(trimTrack_->videoAudioWaveformSamples(), trimTrack_->presentedAudioVolume());
    trimBar_->show();
    update();
}

void WorkspaceTimelineTrackView::setExpandedVideo(bool expanded) {
    if (expandedVideo_ == expanded)
        return;
    expandedVideo_ = expanded;
    expansion_->animateTo(expanded ? 1 : 0);
    placeTrimBar();
}

double WorkspaceTimelineTrackView::animationTrackReveal() const {
    return reveal_->value();
}

void WorkspaceTimelineTrackView::setShowsAnimationTrack(bool shows) {
    if (showsAnimationTrack_ == shows)
        return;
    showsAnimationTrack_ = shows;
    // The track comes in from the bottom edge as it fades in, and leaves the same way.
    reveal_->animateTo(shows ? 1 : 0);
    if (!shows)
        abandonInteraction();
    update();
}

void WorkspaceTimelineTrackView::setAudio(WorkspaceTimelineAudioPresenting* audio) {
    audio_ = audio;
    if (audio_)
        audio_->observeTimelineAudio(this, [this] { update(); });
    update();
}

bool WorkspaceTimelineTrackView::canEditDuration() const {
    return acceptsInput() && !(trimTrack_ && trimTrack_->isSelected());
}

void WorkspaceTimelineTrackView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Palette::workspace());
    const WorkspaceTimelineGeometry g = geometry();
    const double duration = g.duration;
    // The visible range in content coordinates.
    const std::pair<double, double> visible{scrollOffset_, scrollOffset_ + width()};
    // A band as long as the project is drawn only where it can show: its rounded ends lie
    // beyond the margin, off screen, so that the cost does not grow with the duration or zoom.
    const auto onScreen = [&visible](const QRectF& band) {
        constexpr double kMargin = 32;
        const double from = std::max(band.left(), visible.first - kMargin);
        const double to = std::min(band.right(), visible.second + kMargin);
        return QRectF(from, band.top(), std::max(to - from, 0.0), band.height());
    };
    painter.save();
    painter.translate(-scrollOffset_, 0);

    // Ruler and the grid of the primary track.
    WorkspaceTimelineRuler::paintRuler(painter, g, visible, layout().rulerHeight);
    WorkspaceTimelineRuler::paintGrid(painter, g, visible, layout().durationTop,
                                      height() - layout().durationTop);

    // The project duration bar: body, waveform, bevel, label, start marker and handle.
    const double shownDuration = presentedDuration();
    const double left = g.contentX(0);
    const double barWidth =
        std::max(1.0, g.pointsPerSecond * std::clamp(shownDuration, 0.0, duration));
    const QRectF bar(left, layout().durationTop, barWidth, kDurationBarHeight);
    const bool editable = canEditDuration();
    const bool dragging = gesture_ == Gesture::duration;
    const QPointF hover = hoverPoint_ ? *hoverPoint_ + QPointF(scrollOffset_, 0) : QPointF(-1, -1);
    const bool barHovered = editable && bar.contains(hover);
    const QRectF handleArea(bar.right() - 28, bar.top(), 28, bar.height());
    const bool handleHovered = barHovered && handleArea.contains(hover);
    // The hover and drag states ease in and out quickly.
    barHover_->animateTo(barHovered ? 1 : 0);
    handleHover_->animateTo(handleHovered ? 1 : 0);
    barDrag_->animateTo(dragging ? 1 : 0);
    const double hoverLevel = std::clamp(barHover_->value(), 0.0, 1.0);
    const double dragLevel = std::clamp(barDrag_->value(), 0.0, 1.0);
    const auto blend = [](const QColor& a, const QColor& b, double t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t),
                                float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    const QColor barColor =
        blend(blend(Palette::timelinePrimary(), Palette::timelinePrimaryHover(), hoverLevel),
              Palette::timelinePrimarySelected(), dragLevel);
    const QRectF barShown = onScreen(bar);
    QPainterPath barShape;
    barShape.addRoundedRect(barShown, 12, 12);
    painter.fillPath(barShape, WorkspaceTimelineTrackSurface::primary(barColor, barShown));
    if (audio_) {
        if (const auto presentation = audio_->timelineAudioPresentation()) {
            painter.save();
            painter.setClipPath(barShape);
            // Under the bevel, the label and the handles: the bar inset 4 pt at each end, its
            // peaks rising from the bottom edge.
            WorkspaceTimelineAudioWaveformView::paint(painter, bar.adjusted(4, 0, -4, 0),
                                                      *presentation, shownDuration);
            painter.restore();
        }
    }
    WorkspaceTimelineTrackBevel{12, Palette::timelinePrimaryOutline(), hoverLevel >= 0.5, false,
                                dragLevel >= 0.5}
        .paint(painter, barShown);
    if (bar.width() >= 128) {
        painter.setPen(Palette::timelineTextSecondary());
        painter.setFont(widgets::Typography::font(10, QFont::Medium));
        painter.drawText(QRectF(bar.left(), bar.top() + 6, bar.width(), 14), Qt::AlignCenter,
                         widgets::localized("workspace.timeline.projectDuration"));
        painter.setPen(Palette::timelineTextPrimary());
        painter.setFont(widgets::Typography::font(12, QFont::Medium));
        painter.drawText(
            QRectF(bar.left(), bar.top() + 21, bar.width(), 18), Qt::AlignCenter,
            QString::fromStdString(WorkspaceTimelineTimecode::preciseString(shownDuration)));
    }
    const double markerLevel = editable ? std::max(hoverLevel, dragLevel) : 0.0;
    if (markerLevel > 0) {
        const double handleLevel = std::max(std::clamp(handleHover_->value(), 0.0, 1.0), dragLevel);
        QColor marker = Palette::timelineTextPrimary();
        marker.setAlphaF(float(0.96 * markerLevel));
        painter.setPen(Qt::NoPen);
        painter.setBrush(marker);
        painter.drawRoundedRect(QRectF(bar.left() + 6.5, bar.center().y() - 15, 3, 30), 1.5, 1.5);
        marker.setAlphaF(float((0.8 + 0.2 * handleLevel) * markerLevel));
        painter.setBrush(marker);
        painter.drawRoundedRect(QRectF(bar.right() - 6.5 - 3, bar.center().y() - 15, 3, 30), 1.5,
                                1.5);
    }

    const double reveal = std::clamp(reveal_->value(), 0.0, 1.0);
    if (showsAnimationTrack_ || reveal > 0) {
        painter.save();
        if (reveal < 1) {
            painter.setOpacity(reveal);
            painter.translate(0, (1 - reveal) * std::max(height() - layout().animationTop, 0.0));
        }
        // The animation track: the insertion lane under the clips.
        const double right = g.contentX(duration);
        const QRectF lane(left, layout().animationTop, std::max(right - left, 1.0),
                          layout().animationHeight);
        const QRectF laneShown = onScreen(lane);
        QPainterPath laneShape;
        laneShape.addRoundedRect(laneShown, 12, 12);
        painter.fillPath(laneShape, WorkspaceTimelineTrackSurface::lane(laneShown));
        // A faint edge keeps the empty lane findable on the dark workspace.
        QColor edge(Qt::white);
        edge.setAlphaF(0.06);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(laneShape);
        painter.setPen(Qt::NoPen);
        if (insertionPreview_) {
            const double a = g.contentX(insertionPreview_->first);
            const double b = g.contentX(insertionPreview_->second);
            WorkspaceTimelineClipSurface{0.55, true, false, false, std::nullopt}.paint(
                painter,
                QRectF(a, layout().animationTop, std::max(b - a, 1.0), layout().animationHeight));
        }
        const auto& focused = model_.focusedClipID();
        // The endpoints marked as selected, resolved once for the frame.
        std::vector<WorkspaceTimelineEndpointReference> marked;
        if (model_.clipDragPreview()) {
            const auto& selection = model_.selection();
            if (selection && selection->endpoint)
                marked.push_back({selection->clipID, {}, *selection->endpoint});
        } else if (const auto resolved = model_.resolvedKeyframeSelection(model_.currentTime())) {
            marked = resolved->targets;
        }
        for (const scene::SceneCameraAnimationClip& clip : model_.clips()) {
            const QRectF r = clipRect(clip).translated(scrollOffset_, 0);
            if (r.right() < visible.first || r.left() > visible.second)
                continue;
            const bool selected = focused && *focused == clip.id;
            const bool clipDragging =
                model_.clipDragPreview() && model_.clipDragPreview()->clipID == clip.id;
            const bool clipHovered = r.contains(hover) && gesture_ == Gesture::none;
            WorkspaceTimelineClipSurface{clipDragging ? 0.8 : 1.0, clipHovered, selected,
                                         clipDragging, clip.motionPayload.easingPreset}
                .paint(painter, r);
            for (auto endpoint : {scene::SceneCameraAnimationEndpoint::start,
                                  scene::SceneCameraAnimationEndpoint::end}) {
                if (std::none_of(marked.begin(), marked.end(), [&](const auto& target) {
                        return target.clipID == clip.id && target.endpoint == endpoint;
                    }))
                    continue;
                const double x = endpoint == scene::SceneCameraAnimationEndpoint::start
                                     ? r.left() + 4
                                     : r.right() - 7;
                painter.setPen(Qt::NoPen);
                painter.setBrush(Palette::timelinePlayhead());
                painter.drawRoundedRect(QRectF(x, r.top() + 8, 3, r.height() - 16), 1.5, 1.5);
            }
            if (r.width() > 24 && renamingClipID_ != clip.id) {
                painter.setPen(Palette::timelineTextPrimary());
                painter.setFont(widgets::Typography::workspaceChromeLabel());
                const QString text =
                    QString::fromStdString(clip.name) + "  " +
                    QString::fromStdString(
                        WorkspaceTimelineTimecode::durationString(clip.endTime - clip.startTime));
                painter.drawText(
                    r.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    painter.fontMetrics().elidedText(text, Qt::ElideRight, int(r.width() - 20)));
            }
        }
        painter.restore();
    }

    // The skimmer, then the playhead (the clock's exact frame time while playing).
    if (!model_.isPlaying() && model_.skimmerTime()) {
        QColor skim = Palette::timelineTextSecondary();
        skim.setAlphaF(0.72);
        WorkspaceTimelineRuler::paintPointer(painter, g.contentX(*model_.skimmerTime()), height(),
                                             skim, true);
    }
    const double playhead = model_.isPlaying()
                                ? model_.playbackCoordinator().presentationClock().time()
                                : model_.currentTime();
    WorkspaceTimelineRuler::paintPointer(painter, g.contentX(playhead), height(),
                                         Palette::timelinePlayhead(), false);
    painter.restore();
}

}  // namespace mirel::timeline
