#include "Mirel/Timeline/Views/WorkspaceTimelineView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Playback/WorkspacePlaybackPresentationClock.h"
#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;
constexpr double kZoomStep = 1.25;
constexpr double kMinimumZoom = 0.05;
constexpr double kMaximumZoom = 20;
}  // namespace

WorkspaceTimelineView::WorkspaceTimelineView(WorkspaceTimelineModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("workspace.timeline");
    setAccessibleName(widgets::localized("workspace.timeline.title"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, Palette::panel());
    setPalette(colors);

    auto* transport = new QWidget(this);
    transport->setFixedHeight(kTransportHeight);
    auto* row = new QHBoxLayout(transport);
    row->setContentsMargins(16, 0, 16, 0);
    play_ = new QToolButton(transport);
    play_->setObjectName("workspace.timeline.playPause");
    play_->setAutoRaise(true);
    play_->setIconSize(QSize(22, 22));
    play_->setFocusPolicy(Qt::NoFocus);
    timecode_ = new QLabel(transport);
    timecode_->setObjectName("workspace.timeline.timecode");
    timecode_->setFont(widgets::Typography::workspaceChromeLabel());
    zoomOut_ = new QToolButton(transport);
    zoomOut_->setObjectName("workspace.timeline.zoomOut");
    zoomOut_->setText("\u2212");
    zoomOut_->setFocusPolicy(Qt::NoFocus);
    zoomLabel_ = new QLabel(transport);
    zoomLabel_->setObjectName("workspace.timeline.zoom");
    zoomIn_ = new QToolButton(transport);
    zoomIn_->setObjectName("workspace.timeline.zoomIn");
    zoomIn_->setText("+");
    zoomIn_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(play_);
    row->addWidget(timecode_);
    row->addStretch(1);
    row->addWidget(zoomOut_);
    row->addWidget(zoomLabel_);
    row->addWidget(zoomIn_);

    auto* separator = new QWidget(this);
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    QColor separatorColor = Palette::separator();
    separatorColor.setAlphaF(0.48);
    line.setColor(QPalette::Window, separatorColor);
    separator->setPalette(line);

    tracks_ = new WorkspaceTimelineTrackView(model_, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(transport);
    column->addWidget(separator);
    column->addWidget(tracks_, 1);

    connect(play_, &QToolButton::clicked, this, [this] { model_.togglePlaybackFromCommand(); });
    connect(zoomOut_, &QToolButton::clicked, this,
            [this] { model_.setZoom(std::max(model_.zoom() / kZoomStep, kMinimumZoom)); });
    connect(zoomIn_, &QToolButton::clicked, this,
            [this] { model_.setZoom(std::min(model_.zoom() * kZoomStep, kMaximumZoom)); });
    connect(&model_, &WorkspaceTimelineModel::changed, this, &WorkspaceTimelineView::refresh);
    connect(&model_.playbackCoordinator().presentationClock(),
            &WorkspacePlaybackPresentationClock::timeChanged, this,
            &WorkspaceTimelineView::refresh);
    connect(qApp, &QApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window != this->window()->windowHandle()) {
            tracks_->abandonInteraction();
        }
    });
    refresh();
}

WorkspaceTimelineView::~WorkspaceTimelineView() = default;

void WorkspaceTimelineView::refresh() {
    bool playing = model_.isPlaying();
    play_->setIcon(
        widgets::Icons::icon(playing ? "pause.fill" : "play.fill", Palette::timelineTextPrimary()));
    play_->setToolTip(
        widgets::localized(playing ? "workspace.timeline.pause" : "workspace.timeline.play"));
    play_->setAccessibleName(play_->toolTip());
    play_->setEnabled(playing || model_.canPlay());
    double time =
        playing ? model_.playbackCoordinator().presentationClock().time() : model_.currentTime();
    timecode_->setText(
        QString::fromStdString(WorkspaceTimelineTimecode::preciseString(time)) + " / " +
        QString::fromStdString(WorkspaceTimelineTimecode::preciseString(model_.canvasDuration())));
    zoomLabel_->setText(
        QString::fromStdString(WorkspaceTimelineTimecode::zoomString(model_.zoom())));
    setAccessibleDescription(timecode_->text());
}

void WorkspaceTimelineView::keyPressEvent(QKeyEvent* event) {
    bool blocked = model_.hasPendingTimelineMutation() || model_.clipDragPreview().has_value();
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            if (blocked)
                return QWidget::keyPressEvent(event);
            bool forward = event->key() == Qt::Key_Right;
            if (event->modifiers() & Qt::ControlModifier)
                model_.scrub(forward ? model_.canvasDuration() : 0);
            else
                model_.stepPlayhead((forward ? 1 : -1) *
                                    ((event->modifiers() & Qt::ShiftModifier) ? 10 : 1));
            event->accept();
            return;
        }
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (model_.focusedClipID()) {
                model_.removeClip(*model_.focusedClipID());
                event->accept();
                return;
            }
            break;
        case Qt::Key_Escape:
            tracks_->abandonInteraction();
            event->accept();
            return;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

void WorkspaceTimelineView::hideEvent(QHideEvent* event) {
    tracks_->abandonInteraction();
    model_.clearSkimmer();
    QWidget::hideEvent(event);
}

void WorkspaceTimelineView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

bool WorkspaceTimelineView::event(QEvent* event) {
    // Arrow keys reach the panel before focus navigation takes them.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
            !model_.hasPendingTimelineMutation() && !model_.clipDragPreview()) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace mirel::timeline
