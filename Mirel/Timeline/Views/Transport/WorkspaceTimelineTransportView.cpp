#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTransportView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <cmath>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Playback/WorkspacePlaybackPresentationClock.h"
#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"
#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetButton.h"
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTransportButtons.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceImmediateHelp.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;
using Density = WorkspaceTimelineTransportDensity;
constexpr double kInspectorWidth = 412;
constexpr int kZoomSteps = 1000;
constexpr double kMinimumZoom = 0.25;
constexpr double kMaximumZoom = 3;

int sideWidth(Density density) {
    switch (density) {
        case Density::regular:
            return 340;
        case Density::compact:
            return 188;
        case Density::minimal:
            return 144;
    }
    return 144;
}

int menuWidth(Density density) {
    switch (density) {
        case Density::regular:
            return 144;
        case Density::compact:
            return 84;
        case Density::minimal:
            return 40;
    }
    return 40;
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(opacity);
    return color;
}

void setInk(QWidget* widget, const QColor& color) {
    QPalette colors = widget->palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::ButtonText, color);
    widget->setPalette(colors);
}
}  // namespace

WorkspaceTimelineTransportView::WorkspaceTimelineTransportView(WorkspaceTimelineModel& model,
                                                               QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("workspace.timeline.transport");
    setFixedHeight(kHeight);

    // Timeline tools.
    timelineTools_ = new QWidget(this);
    auto* tools = new QHBoxLayout(timelineTools_);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(12);
    tracksMenu_ = new QToolButton(timelineTools_);
    tracksMenu_->setObjectName("workspace.timeline.visibleTimelines");
    tracksMenu_->setFixedHeight(36);
    tracksMenu_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tracksMenu_->setIconSize(QSize(18, 18));
    tracksMenu_->setFont(widgets::Typography::workspaceChromeLabel());
    tracksMenu_->setFocusPolicy(Qt::NoFocus);
    tracksMenu_->setAutoRaise(true);
    // The bar paints the menu's surface itself (open, hovered or resting).
    tracksMenu_->setStyleSheet(
        QString("QToolButton { background: transparent; border: none; color: %1; }")
            .arg(Palette::textPrimary().name()));
    tracksMenu_->setAttribute(Qt::WA_Hover);
    tracksMenu_->installEventFilter(this);
    tracksHelp_ = new widgets::WorkspaceImmediateHelp(tracksMenu_, QString());
    presets_ = new WorkspaceTimelineMotionPresetButton(model_, timelineTools_);
    presets_->setCloseTrackPicker([this] { setTrackPickerPresented(false); });
    presets_->setRevealAnimationTrack([this] {
        if (!showsAnimationTrack_)
            Q_EMIT showsAnimationTrackRequested(true);
    });
    autoUpdate_ = new widgets::SwitchToggle(timelineTools_);
    autoUpdate_->setObjectName("workspace.timeline.autoUpdateKeyframe");
    autoUpdate_->setFocusPolicy(Qt::NoFocus);
    autoUpdate_->installEventFilter(this);
    autoUpdateHelp_ = new widgets::WorkspaceImmediateHelp(autoUpdate_, QString());
    tools->addWidget(tracksMenu_);
    tools->addWidget(presets_);
    tools->addWidget(autoUpdate_);
    connect(tracksMenu_, &QToolButton::clicked, this, [this] {
        presets_->setPresented(false);
        setTrackPickerPresented(!trackPickerPresented_);
    });
    connect(autoUpdate_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on == model_.automaticallyUpdatesSelectedKeyframe())
            return;
        setTrackPickerPresented(false);
        presets_->setPresented(false);
        model_.setAutomaticallyUpdatesSelectedKeyframe(on);
    });
    connect(presets_, &WorkspaceTimelineMotionPresetButton::presentedChanged, this,
            [this] { refresh(); });

    // Screen-video trim tools.
    trimTools_ = new QWidget(this);
    auto* trim = new QHBoxLayout(trimTools_);
    trim->setContentsMargins(0, 0, 0, 0);
    trim->setSpacing(8);
    trimTitle_ = new QLabel(trimTools_);
    trimTitle_->setFont(widgets::Typography::font(13, QFont::DemiBold));
    setInk(trimTitle_, Palette::textPrimary());
    auto* scissors = new QLabel(trimTools_);
    scissors->setPixmap(widgets::Icons::icon("scissors", Palette::textPrimary()).pixmap(14, 14));
    discardBefore_ = new TimelineTransportIconButton(
        "rectangle.lefthalf.inset.filled", "workspace.timeline.videoTrimDiscardBeforePlayhead",
        trimTools_);
    discardAfter_ = new TimelineTransportIconButton(
        "rectangle.righthalf.inset.filled", "workspace.timeline.videoTrimDiscardAfterPlayhead",
        trimTools_);
    restore_ = new TimelineTransportIconButton("arrow.counterclockwise",
                                               "workspace.timeline.restoreFullVideo", trimTools_);
    audio_ = new WorkspaceTimelineVideoOriginalAudioControl(
        [this](double volume) { Q_EMIT originalAudioPreviewed(volume); },
        [this](double volume) { Q_EMIT originalAudioCommitted(volume); }, trimTools_);
    auto* separator = new QWidget(trimTools_);
    separator->setFixedSize(1, 22);
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    line.setColor(QPalette::Window, withOpacity(Palette::separator(), 0.64));
    separator->setPalette(line);
    trim->addWidget(scissors);
    trim->addWidget(trimTitle_);
    trim->addSpacing(4);
    trim->addWidget(separator);
    trim->addSpacing(4);
    trim->addWidget(discardBefore_);
    trim->addWidget(discardAfter_);
    trim->addWidget(restore_);
    trim->addWidget(audio_);
    connect(discardBefore_, &QAbstractButton::clicked, this,
            &WorkspaceTimelineTransportView::discardBeforePlayheadRequested);
    connect(discardAfter_, &QAbstractButton::clicked, this,
            &WorkspaceTimelineTransportView::discardAfterPlayheadRequested);
    connect(restore_, &QAbstractButton::clicked, this,
            &WorkspaceTimelineTransportView::restoreFullVideoRequested);

    // Playback.
    playback_ = new QWidget(this);
    auto* playbackRow = new QHBoxLayout(playback_);
    playbackRow->setContentsMargins(0, 0, 0, 0);
    playbackRow->setSpacing(16);
    firstFrame_ =
        new TimelineTransportIconButton("backward.end", "workspace.timeline.firstFrame", playback_);
    play_ = new TimelinePlaybackButton(model_, playback_);
    lastFrame_ =
        new TimelineTransportIconButton("forward.end", "workspace.timeline.lastFrame", playback_);
    playbackRow->addWidget(firstFrame_);
    playbackRow->addWidget(play_);
    playbackRow->addWidget(lastFrame_);
    connect(firstFrame_, &QAbstractButton::clicked, this, [this] { model_.scrub(0); });
    connect(lastFrame_, &QAbstractButton::clicked, this,
            [this] { model_.scrub(model_.canvasDuration()); });

    // Zoom.
    auto* zoom = new QWidget(this);
    auto* zoomRow = new QHBoxLayout(zoom);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(8);
    zoomReadout_ = new QToolButton(zoom);
    zoomReadout_->setObjectName("workspace.timeline.resetZoom");
    zoomReadout_->setAutoRaise(true);
    zoomReadout_->setFixedSize(44, 28);
    zoomReadout_->setFont(widgets::Typography::font(13, QFont::Medium));
    zoomReadout_->setFocusPolicy(Qt::NoFocus);
    zoomSlider_ = new QSlider(Qt::Horizontal, zoom);
    zoomSlider_->setObjectName("workspace.timeline.zoom");
    zoomSlider_->setFixedWidth(78);
    zoomSlider_->setRange(static_cast<int>(kMinimumZoom * kZoomSteps / kMaximumZoom), kZoomSteps);
    zoomSlider_->setFocusPolicy(Qt::NoFocus);
    zoomSlider_->setAttribute(Qt::WA_Hover);
    zoomSlider_->installEventFilter(this);
    zoomRow->addWidget(zoomReadout_);
    zoomRow->addWidget(zoomSlider_);
    connect(zoomReadout_, &QToolButton::clicked, this, [this] { model_.setZoom(1); });
    connect(zoomSlider_, &QSlider::valueChanged, this, [this](int value) {
        model_.setZoom(std::clamp(value * kMaximumZoom / kZoomSteps, kMinimumZoom, kMaximumZoom));
    });
    connect(zoomSlider_, &QSlider::sliderPressed, this, [this] {
        zoomEditing_ = true;
        setZoomHelpPresented(true);
    });
    connect(zoomSlider_, &QSlider::sliderReleased, this, [this] {
        zoomEditing_ = false;
        setZoomHelpPresented(zoomHovering_);
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);
    auto* leading = new QWidget(this);
    leading->setObjectName("leading");
    auto* leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->addWidget(timelineTools_);
    leadingRow->addWidget(trimTools_);
    leadingRow->addStretch(1);
    auto* trailing = new QWidget(this);
    trailing->setObjectName("trailing");
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->addStretch(1);
    trailingRow->addWidget(zoom);
    row->addWidget(leading, 1);
    row->addWidget(playback_, 0);
    row->addWidget(trailing, 1);

    connect(&model_, &WorkspaceTimelineModel::changed, this,
            &WorkspaceTimelineTransportView::refresh);
    widgets::Localization::shared().track(this, [this] {
        tracksHelp_->setHelpText(widgets::localized("workspace.timeline.visibleTimelines"));
        tracksMenu_->setAccessibleName(tracksHelp_->helpText());
        autoUpdate_->setAccessibleName(widgets::localized("workspace.timeline.autoUpdateKeyframe"));
        autoUpdate_->setAccessibleDescription(
            widgets::localized("workspace.timeline.autoUpdateKeyframeHelp"));
        autoUpdateHelp_->setHelpText(autoUpdate_->accessibleDescription());
        trimTitle_->setText(widgets::localized("workspace.timeline.screenVideo"));
        trimTools_->setAccessibleName(trimTitle_->text());
        zoomReadout_->setToolTip(widgets::localized("workspace.timeline.resetZoom"));
        zoomReadout_->setAccessibleName(zoomReadout_->toolTip());
        zoomSlider_->setAccessibleName(widgets::localized("workspace.timeline.zoom"));
        relayout();
    });
    relayout();
}

WorkspaceTimelineTransportView::~WorkspaceTimelineTransportView() = default;

WorkspaceTimelineTransportDensity WorkspaceTimelineTransportView::density(double barWidth,
                                                                          bool showsInspector) {
    const double available = std::max(0.0, barWidth - (showsInspector ? kInspectorWidth : 0));
    if (available >= 880)
        return Density::regular;
    return available >= 580 ? Density::compact : Density::minimal;
}

WorkspaceTimelineTransportDensity WorkspaceTimelineTransportView::density() const {
    return density(width(), showsInspector_);
}

int WorkspaceTimelineTransportView::visibleTimelineCount(bool showsAnimationTrack,
                                                         bool showsTrimTrack) {
    return 1 + (showsAnimationTrack ? 1 : 0) + (showsTrimTrack ? 1 : 0);
}

QString WorkspaceTimelineTransportView::visibleTrackCountLabel() const {
    switch (visibleTimelineCount(showsAnimationTrack_, video_.showsTrimTrack)) {
        case 3:
            return widgets::localized("workspace.timeline.threeVisibleTimelines");
        case 2:
            return widgets::localized("workspace.timeline.twoVisibleTimelines");
        default:
            return widgets::localized("workspace.timeline.oneVisibleTimeline");
    }
}

void WorkspaceTimelineTransportView::setShowsAnimationTrack(bool shows) {
    showsAnimationTrack_ = shows;
    relayout();
}

void WorkspaceTimelineTransportView::setVideoState(
    const WorkspaceTimelineTransportVideoState& state) {
    if (video_ == state)
        return;
    video_ = state;
    relayout();
}

void WorkspaceTimelineTransportView::setShowsInspector(bool shows) {
    showsInspector_ = shows;
    relayout();
}

void WorkspaceTimelineTransportView::setTrackPickerPresented(bool presented) {
    if (trackPickerPresented_ == presented)
        return;
    trackPickerPresented_ = presented;
    if (presented)
        tracksHelp_->setPresented(false);
    refresh();
    Q_EMIT trackPickerPresentedChanged(presented);
}

void WorkspaceTimelineTransportView::setZoomHelpPresented(bool presented) {
    if (zoomHelpPresented_ == presented)
        return;
    zoomHelpPresented_ = presented;
    Q_EMIT zoomHelpPresentedChanged(presented);
}

bool WorkspaceTimelineTransportView::eventFilter(QObject* watched, QEvent* event) {
    const bool enter = event->type() == QEvent::Enter;
    const bool leave = event->type() == QEvent::Leave || event->type() == QEvent::Hide;
    if (enter || leave) {
        if (watched == tracksMenu_) {
            tracksHelp_->setPresented(enter && !trackPickerPresented_);
        } else if (watched == autoUpdate_) {
            autoUpdateHelp_->setPresented(enter && !trackPickerPresented_ &&
                                          !presets_->isPresented());
        } else if (watched == zoomSlider_) {
            zoomHovering_ = enter;
            if (event->type() == QEvent::Hide)
                zoomEditing_ = false;
            setZoomHelpPresented(zoomHovering_ || zoomEditing_);
        }
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceTimelineTransportView::relayout() {
    const Density shown = density();
    const bool trimSelected = video_.showsTrimTrack && video_.isTrimTrackSelected;
    timelineTools_->setVisible(!trimSelected);
    trimTools_->setVisible(trimSelected);
    playback_->setVisible(!trimSelected);
    for (QWidget* side : {findChild<QWidget*>("leading", Qt::FindDirectChildrenOnly),
                          findChild<QWidget*>("trailing", Qt::FindDirectChildrenOnly)}) {
        if (side)
            side->setMinimumWidth(sideWidth(shown));
    }
    if (auto* row = qobject_cast<QHBoxLayout*>(layout()))
        row->setContentsMargins(16, 0, 16 + (showsInspector_ ? int(kInspectorWidth) : 0), 0);

    // The timeline tools in the size the width allows.
    static_cast<QHBoxLayout*>(timelineTools_->layout())
        ->setSpacing(shown == Density::regular ? 12 : 8);
    tracksMenu_->setFixedWidth(menuWidth(shown));
    const int count = visibleTimelineCount(showsAnimationTrack_, video_.showsTrimTrack);
    tracksMenu_->setIcon(
        widgets::Icons::icon("rectangle.bottomhalf.inset.filled", Palette::textPrimary()));
    switch (shown) {
        case Density::regular:
            tracksMenu_->setText(visibleTrackCountLabel());
            break;
        case Density::compact:
            tracksMenu_->setText(QString::number(count));
            break;
        case Density::minimal:
            tracksMenu_->setText({});
            break;
    }
    tracksMenu_->setToolButtonStyle(shown == Density::minimal ? Qt::ToolButtonIconOnly
                                                              : Qt::ToolButtonTextBesideIcon);
    tracksMenu_->setAccessibleDescription(visibleTrackCountLabel());
    presets_->setCompact(shown != Density::regular);

    // The trim tools: the title goes first when space runs out.
    trimTitle_->setVisible(shown != Density::minimal);
    restore_->setVisible(video_.availability.isTrimmed);
    restore_->setEnabled(video_.availability.canRestoreFullVideo);
    discardBefore_->setEnabled(video_.availability.canDiscardBeforePlayhead);
    discardAfter_->setEnabled(video_.availability.canDiscardAfterPlayhead);
    audio_->setVisible(video_.showsOriginalAudio);
    audio_->setEnabled(video_.canEditOriginalAudio);
    audio_->setVolume(video_.originalAudioVolume);
    refresh();
}

void WorkspaceTimelineTransportView::refresh() {
    const bool dragging = model_.clipDragPreview().has_value();
    const double duration = model_.canvasDuration();
    firstFrame_->setEnabled(!dragging && model_.currentTime() > 0);
    lastFrame_->setEnabled(!dragging && model_.currentTime() < duration);
    play_->refresh();
    {
        const QSignalBlocker quiet(autoUpdate_);
        autoUpdate_->setChecked(model_.automaticallyUpdatesSelectedKeyframe());
    }
    zoomReadout_->setText(
        QString::fromStdString(WorkspaceTimelineTimecode::zoomString(model_.zoom())));
    setInk(zoomReadout_, Palette::textPrimary());
    if (!zoomSlider_->isSliderDown()) {
        const QSignalBlocker quiet(zoomSlider_);
        zoomSlider_->setValue(static_cast<int>(std::lround(
            std::clamp(model_.zoom(), kMinimumZoom, kMaximumZoom) / kMaximumZoom * kZoomSteps)));
    }
    zoomSlider_->setAccessibleDescription(
        QString::number(static_cast<long long>(std::round(model_.zoom() * 100))) + "%");
    tracksMenu_->setChecked(trackPickerPresented_);
    update();
}

void WorkspaceTimelineTransportView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void WorkspaceTimelineTransportView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::workspace());
    // The visible-timelines menu's own surface: open, hovered or resting.
    const QRect menu(tracksMenu_->mapTo(this, QPoint(0, 0)), tracksMenu_->size());
    if (!timelineTools_->isVisible())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = tracksMenu_->underMouse();
    QColor fill = withOpacity(Qt::white, hovered ? 0.07 : 0.02);
    QColor border = withOpacity(Qt::white, hovered ? 0.14 : 0.07);
    if (trackPickerPresented_) {
        fill = withOpacity(Palette::control(), 0.9);
        border = withOpacity(Palette::workspaceSelectionBorder(), 0.72);
    }
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(QRectF(menu).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

}  // namespace mirel::timeline
