/*
 * Lays out, paints and keeps current a timeline's control bar: track menu, motion presets and
 * keyframe switch on the left, playback in the middle, zoom on the right. While the trim track is
 * shown and selected, the trim tools replace the left group and playback is hidden. Resizes and
 * the setters for track, video and inspector state go through relayout, which picks the forms that
 * fit, places the regions through settleLayout and ends in refresh. Model changes go to refresh,
 * or to refreshFrameButtons when the presentation version has not moved. Zoom, scrubbing and the
 * keyframe switch write to the model directly, while trimming, audio volume and track visibility
 * leave as signals for the owner, who reports the new state back through the setters.
 */
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTransportView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Playback/WorkspacePlaybackPresentationClock.h"
#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"
#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetButton.h"
#include "Mirel/Timeline/Views/TimelineColorAlpha.h"
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTransportButtons.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineMotion.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceImmediateHelp.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;
using Density = WorkspaceTimelineTransportDensity;
// Width taken off the bar's right end while the inspector is shown. It enters the density, the
// leading width and the right margin, so the three have to keep using the same value.
constexpr double kInspectorWidth = 412;
// The slider position is zoom / kMaximumZoom * kZoomSteps, so zoom 3 sits at 1000 and zoom 1 at
// 333. Both directions of the conversion, the slider's range and its key steps are derived from
// this scale.
constexpr int kZoomSteps = 1000;
constexpr double kMinimumZoom = 0.25;
constexpr double kMaximumZoom = 3;

// Minimum width of the leading and trailing regions. Using one number for both sides helps to keep
// the playback controls centred. The return after the switch serves a value outside the
// enumeration and matches the minimal form.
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

// Width of the track menu in each form. leadingVariant adds it up to test a fit and relayout then
// fixes the button to it, so the tested and the placed width cannot differ.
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

// Sets both text roles because labels draw with WindowText and tool buttons with ButtonText.
// Starting from the widget's own palette leaves its other colours as they were.
void setInk(QWidget* widget, const QColor& color) {
    QPalette colors = widget->palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::ButtonText, color);
    widget->setPalette(colors);
}
}  // namespace

// Builds both tool groups at once and later switches between them by visibility, so no widget is
// created or destroyed when the selection changes. The children belong to Qt parents under this
// bar; the model is held by reference and has to outlive it.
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
    tracksMenu_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A Tab stop, as the picker it opens is worked by the keyboard too; the bar draws its ring.
    tracksMenu_->setFocusPolicy(Qt::TabFocus);
    tracksMenu_->setAutoRaise(true);
    // The bar paints the menu itself (its surface, symbol, count and chevron).
    tracksMenu_->setStyleSheet(
        QString("QToolButton { background: transparent; border: none; color: %1; }")
            .arg(Palette::textPrimary().name()));
    tracksMenu_->setAttribute(Qt::WA_Hover);
    tracksMenu_->installEventFilter(this);
    tracksHelp_ = new widgets::WorkspaceImmediateHelp(tracksMenu_, QString());
    presets_ = new WorkspaceTimelineMotionPresetButton(model_, timelineTools_);
    // The preset button cannot reach the track picker itself, so it closes it through this
    // callback. Together with the menu's click handler below, this lets one popup make way for the
    // other.
    presets_->setCloseTrackPicker([this] { setTrackPickerPresented(false); });
    // Asks for the animation track when it is hidden. The flag does not change here; it follows
    // when the owner calls setShowsAnimationTrack.
    presets_->setRevealAnimationTrack([this] {
        if (!showsAnimationTrack_)
            Q_EMIT showsAnimationTrackRequested(true);
    });
    // Runs from 0 (picker closed) to 1 (open) and repaints the bar at every step, since paintEvent
    // draws the chevron from this value.
    chevronTurn_ = new TimelineAnimatedValue(0, TimelineMotion::interaction(), this);
    connect(chevronTurn_, &TimelineAnimatedValue::valueChanged, this, [this] { update(); });
    autoUpdate_ = new widgets::SwitchToggle(timelineTools_);
    autoUpdate_->setObjectName("workspace.timeline.autoUpdateKeyframe");
    autoUpdate_->installEventFilter(this);
    autoUpdateHelp_ = new widgets::WorkspaceImmediateHelp(autoUpdate_, QString());
    tools->addWidget(tracksMenu_);
    tools->addWidget(presets_);
    tools->addWidget(autoUpdate_);
    // The presets close first, then the picker toggles, so a second click on the menu closes what
    // the first one opened.
    connect(tracksMenu_, &QToolButton::clicked, this, [this] {
        presets_->setPresented(false);
        setTrackPickerPresented(!trackPickerPresented_);
    });
    // A toggle that merely matches the model returns early and leaves open popups alone. A real
    // change closes both popups before the model is written, so the model's change signal finds
    // them already closed.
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
    // The widest form: the scissors and the title as one label.
    trimLabel_ = new QWidget(trimTools_);
    auto* label = new QHBoxLayout(trimLabel_);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(6);
    auto* labelSymbol = new QLabel(trimLabel_);
    labelSymbol->setPixmap(widgets::Icons::icon("scissors", Palette::textPrimary()).pixmap(13, 13));
    trimTitle_ = new QLabel(trimLabel_);
    trimTitle_->setFont(widgets::Typography::font(13, QFont::DemiBold));
    setInk(trimTitle_, Palette::textPrimary());
    label->addWidget(labelSymbol);
    label->addWidget(trimTitle_);
    // The narrower form: the scissors alone in a 28 pt square.
    trimSymbol_ = new QLabel(trimTools_);
    trimSymbol_->setFixedSize(28, 28);
    trimSymbol_->setAlignment(Qt::AlignCenter);
    trimSymbol_->setPixmap(widgets::Icons::icon("scissors", Palette::textPrimary()).pixmap(14, 14));
    trimRow_ = new QWidget(trimTools_);
    auto* row = new QHBoxLayout(trimRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    trimSeparator_ = new TimelineTransportSeparator(trimRow_);
    discardBefore_ = new TimelineTransportIconButton(
        "rectangle.lefthalf.inset.filled", "workspace.timeline.videoTrimDiscardBeforePlayhead",
        trimRow_);
    discardAfter_ = new TimelineTransportIconButton(
        "rectangle.righthalf.inset.filled", "workspace.timeline.videoTrimDiscardAfterPlayhead",
        trimRow_);
    restore_ = new TimelineTransportIconButton("arrow.counterclockwise",
                                               "workspace.timeline.restoreFullVideo", trimRow_);
    // Both callbacks only pass the volume on as signals: one for values previewed during a change,
    // one for the committed value. The bar keeps no volume of its own apart from the one in
    // video_.
    audio_ = new WorkspaceTimelineVideoOriginalAudioControl(
        [this](double volume) { Q_EMIT originalAudioPreviewed(volume); },
        [this](double volume) { Q_EMIT originalAudioCommitted(volume); }, trimRow_);
    row->addWidget(trimSeparator_);
    row->addWidget(discardBefore_);
    row->addWidget(discardAfter_);
    row->addWidget(restore_);
    row->addWidget(audio_);
    trim->addWidget(trimLabel_);
    trim->addWidget(trimSymbol_);
    trim->addWidget(trimRow_);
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
    // Reads the duration at the click, not at construction, so it follows later changes of the
    // canvas length.
    connect(lastFrame_, &QAbstractButton::clicked, this,
            [this] { model_.scrub(model_.canvasDuration()); });

    // Zoom.
    auto* zoom = new QWidget(this);
    zoom_ = zoom;
    auto* zoomRow = new QHBoxLayout(zoom);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(8);
    zoomReadout_ = new QToolButton(zoom);
    zoomReadout_->setObjectName("workspace.timeline.resetZoom");
    zoomReadout_->setAutoRaise(true);
    zoomReadout_->setFixedSize(44, 28);
    zoomReadout_->setFont(widgets::Typography::font(13, QFont::Medium));
    // Tab stops; the bar draws their rings just outside them.
    zoomReadout_->setFocusPolicy(Qt::TabFocus);
    zoomReadout_->installEventFilter(this);
    zoomSlider_ = new QSlider(Qt::Horizontal, zoom);
    zoomSlider_->setObjectName("workspace.timeline.zoom");
    zoomSlider_->setFixedWidth(78);
    // The lowest position is 0.25 * 1000 / 3 = 83.33, cut to 83. The range does not start at 0
    // because that position would stand for a zoom of 0.
    zoomSlider_->setRange(static_cast<int>(kMinimumZoom * kZoomSteps / kMaximumZoom), kZoomSteps);
    zoomSlider_->setFocusPolicy(Qt::TabFocus);
    // An arrow key zooms by a tenth, Page Up and Page Down by a half.
    zoomSlider_->setSingleStep(kZoomSteps / 30);
    zoomSlider_->setPageStep(kZoomSteps / 6);
    zoomSlider_->setAttribute(Qt::WA_Hover);
    zoomSlider_->installEventFilter(this);
    zoomRow->addWidget(zoomReadout_);
    zoomRow->addWidget(zoomSlider_);
    connect(zoomReadout_, &QToolButton::clicked, this, [this] { model_.setZoom(1); });
    connect(zoomSlider_, &QSlider::valueChanged, this, [this](int value) {
        // The clamp makes up for the cut lower end: position 83 gives 83 * 3 / 1000 = 0.249, which
        // is raised to 0.25. Position 1000 gives exactly 3.
        model_.setZoom(std::clamp(value * kMaximumZoom / kZoomSteps, kMinimumZoom, kMaximumZoom));
    });
    // Pressing and hovering are tracked apart. If the pointer leaves the slider during a drag,
    // zoomEditing_ still holds the help open; on release the hover state alone decides whether it
    // stays.
    connect(zoomSlider_, &QSlider::sliderPressed, this, [this] {
        zoomEditing_ = true;
        setZoomHelpPresented(true);
    });
    connect(zoomSlider_, &QSlider::sliderReleased, this, [this] {
        zoomEditing_ = false;
        setZoomHelpPresented(zoomHovering_);
    });

    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(16, 0, 16, 0);
    bar->setSpacing(0);
    // The bar takes the width its owner gives it and picks its density from that; the minimum
    // widths of its regions must not hold the window wide.
    bar->setSizeConstraint(QLayout::SetNoConstraint);
    leading_ = new QWidget(this);
    leading_->setObjectName("leading");
    auto* leadingRow = new QHBoxLayout(leading_);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->addWidget(timelineTools_);
    leadingRow->addWidget(trimTools_);
    leadingRow->addStretch(1);
    trailing_ = new QWidget(this);
    trailing_->setObjectName("trailing");
    auto* trailingRow = new QHBoxLayout(trailing_);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->addStretch(1);
    trailingRow->addWidget(zoom);
    // The sides share the spare width with equal stretch and playback takes none, which keeps
    // playback in the middle as long as neither side is forced wider by its minimum.
    bar->addWidget(leading_, 1);
    bar->addWidget(playback_, 0);
    bar->addWidget(trailing_, 1);

    connect(&model_, &WorkspaceTimelineModel::changed, this, [this] {
        // A change of the current time alone (many a second while playing) touches only the
        // buttons that depend on it.
        if (model_.presentationVersion() == refreshedVersion_)
            refreshFrameButtons();
        else
            refresh();
    });
    widgets::Localization::shared().track(this, [this] {
        tracksHelp_->setHelpText(widgets::localized("workspace.timeline.visibleTimelines"));
        tracksMenu_->setAccessibleName(tracksHelp_->helpText());
        autoUpdate_->setAccessibleName(widgets::localized("workspace.timeline.autoUpdateKeyframe"));
        autoUpdate_->setAccessibleDescription(
            widgets::localized("workspace.timeline.autoUpdateKeyframeHelp"));
        autoUpdateHelp_->setHelpText(autoUpdate_->accessibleDescription());
        trimTitle_->setText(widgets::localized("workspace.timeline.screenVideo"));
        trimTools_->setAccessibleName(trimTitle_->text());
        trimSymbol_->setAccessibleName(trimTitle_->text());
        zoomReadout_->setToolTip(widgets::localized("workspace.timeline.resetZoom"));
        zoomReadout_->setAccessibleName(zoomReadout_->toolTip());
        zoomSlider_->setAccessibleName(widgets::localized("workspace.timeline.zoom"));
        // The bar and the groups a reader passes through on the way to its controls are named.
        const QString controls =
            widgets::localized("workspace.timeline.controlsAccessibilityLabel");
        for (QWidget* part : {static_cast<QWidget*>(this), leading_, trailing_})
            part->setAccessibleName(controls);
        timelineTools_->setAccessibleName(
            widgets::localized("workspace.timeline.toolsAccessibilityLabel"));
        playback_->setAccessibleName(
            widgets::localized("workspace.timeline.playbackAccessibilityLabel"));
        zoom_->setAccessibleName(widgets::localized("workspace.timeline.zoom"));
        // Translated texts differ in width, so the form that fits has to be chosen again after
        // they are set. This also renews the track menu's accessible description, which relayout
        // writes.
        relayout();
    });
    // Puts the initial visibility, sizes and model values in place before any setter or resize
    // arrives. Without it both tool groups would start out visible.
    relayout();
}

WorkspaceTimelineTransportView::~WorkspaceTimelineTransportView() = default;

// The inspector's width is subtracted before the thresholds are applied. A bar 1200 wide is
// regular on its own, but with the inspector 788 remain and it becomes compact; regular then needs
// 1292.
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

// The base timeline is always counted, so the result runs from 1 to 3. With the animation track
// shown and the trim track hidden it is 2.
int WorkspaceTimelineTransportView::visibleTimelineCount(bool showsAnimationTrack,
                                                         bool showsTrimTrack) {
    return 1 + (showsAnimationTrack ? 1 : 0) + (showsTrimTrack ? 1 : 0);
}

// The default case stands for a count of 1, the lowest that visibleTimelineCount returns.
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

// Needs relayout rather than a repaint, because the track count is also written into the menu's
// accessible description there.
void WorkspaceTimelineTransportView::setShowsAnimationTrack(bool shows) {
    showsAnimationTrack_ = shows;
    relayout();
}

// An unchanged state returns early, so an owner may pass its state repeatedly without setting off
// a layout pass each time.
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

// The early return keeps the signal to real changes and stops an owner that sets the same value
// back from looping. The flag is stored before refresh and the signal, so both see the new state.
void WorkspaceTimelineTransportView::setTrackPickerPresented(bool presented) {
    if (trackPickerPresented_ == presented)
        return;
    trackPickerPresented_ = presented;
    // The help would otherwise stay up beside the open picker, as the pointer is usually still on
    // the menu. eventFilter keeps it from returning while the picker is open.
    if (presented)
        tracksHelp_->setPresented(false);
    refresh();
    Q_EMIT trackPickerPresentedChanged(presented);
}

// Press, release, hover and hide all end up here; the comparison turns their overlapping calls
// into one signal per real change.
void WorkspaceTimelineTransportView::setZoomHelpPresented(bool presented) {
    if (zoomHelpPresented_ == presented)
        return;
    zoomHelpPresented_ = presented;
    Q_EMIT zoomHelpPresentedChanged(presented);
}

// Watches the controls whose help or painting the bar looks after. The result comes from the base
// class, so watching does not take events away from the controls.
bool WorkspaceTimelineTransportView::eventFilter(QObject* watched, QEvent* event) {
    // The focus rings of these controls are painted by the bar, so a focus change in the child has
    // to repaint the parent.
    if ((watched == tracksMenu_ || watched == zoomReadout_ || watched == zoomSlider_) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    const bool enter = event->type() == QEvent::Enter;
    // Hiding counts as leaving, because a control that vanishes under the pointer may get no Leave
    // event and its help would stay up.
    const bool leave = event->type() == QEvent::Leave || event->type() == QEvent::Hide;
    if (enter || leave) {
        if (watched == tracksMenu_) {
            tracksHelp_->setPresented(enter && !trackPickerPresented_);
        } else if (watched == autoUpdate_) {
            autoUpdateHelp_->setPresented(enter && !trackPickerPresented_ &&
                                          !presets_->isPresented());
        } else if (watched == zoomSlider_) {
            zoomHovering_ = enter;
            // A slider hidden in mid-drag may not report its release, so the editing flag is
            // cleared here; left set, it would hold the help open.
            if (event->type() == QEvent::Hide)
                zoomEditing_ = false;
            setZoomHelpPresented(zoomHovering_ || zoomEditing_);
        }
        update();
    }
    return QWidget::eventFilter(watched, event);
}

// Bar width left of the inspector, floored at 0 so that a bar narrower than 412 with the inspector
// shown does not yield a negative width.
double WorkspaceTimelineTransportView::availableWidth(double barWidth, bool showsInspector) {
    return std::max(0.0, barWidth - (showsInspector ? kInspectorWidth : 0));
}

// Returns the first form whose menu, preset button, switch and two gaps fit. The first form needs
// 144 + 24 plus the full preset button and the switch; the second saves 8 on the gaps and the
// difference between the full and the compact preset button. The order matters, since a narrower
// form placed earlier would win although a wider one fits.
WorkspaceTimelineTransportView::LeadingVariant WorkspaceTimelineTransportView::leadingVariant(
    double leadingWidth, int autoUpdateWidth) {
    // Widest first; the last one is used when none fits.
    static constexpr LeadingVariant kVariants[] = {{12, Density::regular, true},
                                                   {8, Density::regular, false},
                                                   {8, Density::minimal, true},
                                                   {8, Density::compact, false},
                                                   {8, Density::minimal, false}};
    for (const LeadingVariant& variant : kVariants) {
        // Has to add up the same parts as the timeline tools row. A control added there but not
        // here would let a form be chosen that does not fit.
        const int ideal = menuWidth(variant.tracksDensity) +
                          WorkspaceTimelineMotionPresetButton::widthFor(!variant.fullMotionPreset) +
                          autoUpdateWidth + 2 * variant.spacing;
        if (ideal <= leadingWidth)
            return variant;
    }
    return kVariants[4];
}

// Tests the trim forms from widest to narrowest. rowWidth excludes the separator, which is added
// for the label form alone. With a row of 200 the symbol form needs 28 + 4 + 200 = 232; below that
// the row stands alone, whether it fits or not.
WorkspaceTimelineTransportView::TrimVariant WorkspaceTimelineTransportView::trimVariant(
    double leadingWidth, int labelWidth, int rowWidth) {
    // The row with its separator (8 pt between it and the label) after the label; the row
    // without separator after the symbol (4 pt apart); the row alone.
    constexpr int kSeparatorWidth = TimelineTransportSeparator::kWidth + 8;
    if (labelWidth + 8 + kSeparatorWidth + rowWidth <= leadingWidth)
        return TrimVariant::label;
    if (28 + 4 + rowWidth <= leadingWidth)
        return TrimVariant::symbol;
    return TrimVariant::row;
}

// Brings every size and visibility in line with the bar's width and state, in a fixed order:
// visibility and margins, leading width, the forms that fit it, placement, then refresh. The
// tools' forms are worked out for both groups, so the hidden one is ready when the selection
// changes.
void WorkspaceTimelineTransportView::relayout() {
    const Density shown = density();
    const bool trimSelected = video_.showsTrimTrack && video_.isTrimTrackSelected;
    // Read before the visibility changes below, as it decides whether the trim tools are newly
    // shown. isVisibleTo leaves out whether the bar itself is on screen.
    const bool trimWasShown = trimTools_->isVisibleTo(this);
    timelineTools_->setVisible(!trimSelected);
    trimTools_->setVisible(trimSelected);
    playback_->setVisible(!trimSelected);
    if (auto* row = qobject_cast<QHBoxLayout*>(layout()))
        row->setContentsMargins(16, 0, 16 + (showsInspector_ ? int(kInspectorWidth) : 0), 0);

    // The side regions share what the playback controls leave in whole points, each at least
    // its minimum.
    const double inner = availableWidth(width(), showsInspector_) - 32 -
                         (trimSelected ? 0 : playback_->sizeHint().width());
    const double leadingWidth = std::max<double>(sideWidth(shown), std::floor(inner / 2));

    // The timeline tools in the largest form that fits.
    const LeadingVariant variant = leadingVariant(leadingWidth, autoUpdate_->sizeHint().width());
    // Kept for paintEvent, which draws the menu's content in this form. It can be smaller than the
    // bar's own density when the leading side is tight.
    tracksDensity_ = variant.tracksDensity;
    static_cast<QHBoxLayout*>(timelineTools_->layout())->setSpacing(variant.spacing);
    tracksMenu_->setFixedSize(menuWidth(tracksDensity_), 36);
    tracksMenu_->setAccessibleDescription(visibleTrackCountLabel());
    presets_->setCompact(!variant.fullMotionPreset);

    // The trim tools: the title goes first, then the symbol, as space runs out.
    restore_->setVisible(video_.availability.isTrimmed);
    restore_->setEnabled(video_.availability.canRestoreFullVideo);
    discardBefore_->setEnabled(video_.availability.canDiscardBeforePlayhead);
    discardAfter_->setEnabled(video_.availability.canDiscardAfterPlayhead);
    audio_->setVisible(video_.showsOriginalAudio);
    audio_->setEnabled(video_.canEditOriginalAudio);
    audio_->setVolume(video_.originalAudioVolume);
    // Added up by hand because the row's own size hint could include the separator, whose
    // visibility depends on the result. Every further visible control brings its width and one gap
    // of 8, matching the row's spacing.
    int rowWidth = 2 * discardBefore_->sizeHint().width() + 8;
    if (video_.availability.isTrimmed)
        rowWidth += restore_->sizeHint().width() + 8;
    if (video_.showsOriginalAudio)
        rowWidth += audio_->sizeHint().width() + 8;
    trimVariant_ = trimVariant(leadingWidth, trimLabel_->sizeHint().width(), rowWidth);
    trimLabel_->setVisible(trimVariant_ == TrimVariant::label);
    trimSymbol_->setVisible(trimVariant_ == TrimVariant::symbol);
    trimSeparator_->setVisible(trimVariant_ == TrimVariant::label);
    // These gaps are the ones trimVariant counted: 8 beside the label, 4 beside the symbol.
    static_cast<QHBoxLayout*>(trimTools_->layout())
        ->setSpacing(trimVariant_ == TrimVariant::label ? 8 : 4);
    // Has to come after the visibility, size and spacing changes above, since hidden widgets take
    // no room in a layout's size hint.
    settleLayout(trimSelected, sideWidth(shown));
    // The trim row comes in growing from its leading edge as it fades in.
    if (trimSelected && !trimWasShown && isVisible())
        TimelinePanelTransition::present(trimTools_, TimelinePanelTransition::kLeading, 0.96);
    refresh();
}

// Works from the inside out, because each layout reads the size hints of the widgets within it.
// trimLabel_ and trimRow_ therefore come before trimTools_, and the tools before the sides that
// hold them.
void WorkspaceTimelineTransportView::settleLayout(bool trimSelected, int sideMinimumWidth) {
    // The new sizes are placed now, innermost region first. Left to the posted layout requests,
    // the bar would keep the regions it placed from the previous sizes for a while (for good
    // while it is not yet shown) and draw the tools over each other.
    for (QWidget* region : {trimLabel_, trimRow_, trimTools_, timelineTools_, playback_}) {
        region->layout()->invalidate();
        region->layout()->activate();
    }
    // A side is never narrower than the tools it shows: where the bar is too narrow for all its
    // regions, they run past its end rather than into each other.
    const QWidget* tools = trimSelected ? trimTools_ : timelineTools_;
    leading_->setMinimumWidth(std::max(sideMinimumWidth, tools->sizeHint().width()));
    trailing_->setMinimumWidth(sideMinimumWidth);
    for (QWidget* side : {leading_, trailing_}) {
        side->layout()->invalidate();
        side->layout()->activate();
    }
    // The bar's own layout is run in place; its new size hint reaches the owner's layout through
    // the usual posted request.
    layout()->invalidate();
    layout()->setGeometry(contentsRect());
    // Needed after the direct setGeometry as well, which squeezes the regions in the same way as a
    // posted layout request.
    placeRegionsInOrder();
}

void WorkspaceTimelineTransportView::placeRegionsInOrder() {
    // The box layout squeezes its regions below their minimum widths when the bar is narrower
    // than all of them, and draws the tools over each other. Then the shown regions are placed
    // one after another at their minimum widths, running past the bar's end.
    QWidget* const regions[] = {leading_, playback_, trailing_};
    // Starts at the lowest integer so that the first shown region cannot count as overlapping,
    // whatever its position.
    int previousRight = std::numeric_limits<int>::min();
    bool overlapping = false;
    for (QWidget* region : regions) {
        if (!region->isVisibleTo(this))
            continue;
        // right() is the last column inside a region: one at 16 with width 144 ends at 159, so a
        // neighbour at 160 is fine and one at 159 overlaps. A region below its minimum width also
        // counts, even if nothing touches.
        overlapping =
            overlapping || region->x() <= previousRight || region->width() < region->minimumWidth();
        previousRight = region->geometry().right();
    }
    if (!overlapping)
        return;
    // Begins at the bar's left margin and lets x run on without an upper limit. Hidden regions are
    // skipped and leave no gap.
    int x = contentsRect().left() + layout()->contentsMargins().left();
    for (QWidget* region : regions) {
        if (!region->isVisibleTo(this))
            continue;
        const int width = std::max(region->minimumWidth(),
                                   region == playback_ ? region->sizeHint().width()
                                                       : region->layout()->sizeHint().width());
        region->setGeometry(x, region->y(), width, region->height());
        x += width;
    }
}

bool WorkspaceTimelineTransportView::event(QEvent* event) {
    // The bar's own layout has just been run for this request; its squeeze is undone here.
    const bool handled = QWidget::event(event);
    // Resizes need no case here, as resizeEvent runs relayout, which ends its placement with the
    // same correction.
    if (event->type() == QEvent::LayoutRequest)
        placeRegionsInOrder();
    return handled;
}

// Kept apart from refresh so that it can run alone on each time change during playback. Both
// buttons are off during a clip drag, and each is off when the time has already reached its end.
void WorkspaceTimelineTransportView::refreshFrameButtons() {
    const bool dragging = model_.clipDragPreview().has_value();
    firstFrame_->setEnabled(!dragging && model_.currentTime() > 0);
    lastFrame_->setEnabled(!dragging && model_.currentTime() < model_.canvasDuration());
}

// Copies the model's state into the controls without sending it back. It changes no sizes;
// whatever alters a width has to go through relayout.
void WorkspaceTimelineTransportView::refresh() {
    refreshedVersion_ = model_.presentationVersion();
    refreshFrameButtons();
    play_->refresh();
    {
        // Without the block, setting the switch would emit toggled and run the handler meant for
        // the user's clicks.
        const QSignalBlocker quiet(autoUpdate_);
        autoUpdate_->setChecked(model_.automaticallyUpdatesSelectedKeyframe());
    }
    zoomReadout_->setText(
        QString::fromStdString(WorkspaceTimelineTimecode::zoomString(model_.zoom())));
    setInk(zoomReadout_, Palette::textPrimary());
    // A held slider is left alone, so the rounded value from the model does not pull the handle
    // from under the pointer.
    if (!zoomSlider_->isSliderDown()) {
        // Rounding would otherwise change the model: zoom 1 becomes position 333, which reads back
        // as 0.999. The block keeps that value from being written.
        const QSignalBlocker quiet(zoomSlider_);
        zoomSlider_->setValue(static_cast<int>(std::lround(
            std::clamp(model_.zoom(), kMinimumZoom, kMaximumZoom) / kMaximumZoom * kZoomSteps)));
    }
    // Gives the zoom as a whole percentage, since the slider's own value is a position: a zoom of
    // 1.25 reads as 125% here.
    zoomSlider_->setAccessibleDescription(
        QString::number(static_cast<long long>(std::round(model_.zoom() * 100))) + "%");
    tracksMenu_->setChecked(trackPickerPresented_);
    chevronTurn_->animateTo(trackPickerPresented_ ? 1 : 0);
    update();
}

// Density and tool forms depend on the width, so every resize chooses them anew.
void WorkspaceTimelineTransportView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void WorkspaceTimelineTransportView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::workspace());
    // These rings lie 3 outside their controls, where a control cannot paint because it is clipped
    // to its own rectangle. They come before the early return below, as zoom stays in use while
    // trimming.
    for (const QWidget* zoomControl :
         {static_cast<QWidget*>(zoomReadout_), static_cast<QWidget*>(zoomSlider_)}) {
        const QRectF bounds(zoomControl->mapTo(this, QPoint(0, 0)), zoomControl->size());
        widgets::paintFocusRing(painter, *zoomControl, bounds.adjusted(-3, -3, 3, 3), 8);
    }
    // The menu is hidden along with its group while trimming; its surface must not be painted
    // without the button.
    if (!timelineTools_->isVisible())
        return;
    // The visible-timelines menu: its surface (open, hovered or resting), then the symbol, the
    // count in the form its density gives and the chevron, centred between 8 pt insets.
    const QRectF menu(tracksMenu_->mapTo(this, QPoint(0, 0)), tracksMenu_->size());
    painter.setRenderHint(QPainter::Antialiasing);
    // Stays current because eventFilter repaints the bar when the pointer enters or leaves the
    // menu.
    const bool hovered = tracksMenu_->underMouse();
    QColor fill = withAlpha(Qt::white, hovered ? 0.07 : 0.02);
    QColor border = withAlpha(Qt::white, hovered ? 0.14 : 0.07);
    if (trackPickerPresented_) {
        fill = withAlpha(Palette::control(), 0.9);
        border = withAlpha(Palette::workspaceSelectionBorder(), 0.72);
    }
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    // The half-unit inset puts the 1-wide border on pixel centres, which keeps it sharp and inside
    // the button.
    painter.drawRoundedRect(menu.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    widgets::paintFocusRing(painter, *tracksMenu_, menu.adjusted(1, 1, -1, -1), 6);

    const bool minimal = tracksDensity_ == Density::minimal;
    const QRectF content = menu.adjusted(minimal ? 0 : 8, 0, minimal ? 0 : -8, 0);
    const double spacing = minimal ? 0 : 10;
    QString text;
    QFont font = widgets::Typography::workspaceChromeLabel();
    if (tracksDensity_ == Density::regular) {
        text = visibleTrackCountLabel();
    } else if (tracksDensity_ == Density::compact) {
        text = QString::number(visibleTimelineCount(showsAnimationTrack_, video_.showsTrimTrack));
        // A single digit: the menu width keeps it steady.
    }
    constexpr double kSymbol = 18;
    constexpr double kChevron = 11;
    const QFontMetricsF metrics(font);
    // Room taken by everything but the text: 18 + 10 + 11 + 10 = 49. The regular menu of 144 has
    // 128 between its insets and leaves 79 for the label, which is elided beyond that; the compact
    // one of 84 leaves 19 for the digit.
    const double fixed = kSymbol + (minimal ? 0 : spacing + kChevron + spacing);
    const double textRoom = std::max(content.width() - fixed, 0.0);
    text = metrics.elidedText(text, Qt::ElideRight, textRoom);
    const double textWidth =
        text.isEmpty() ? 0 : std::min(metrics.horizontalAdvance(text), textRoom);
    // The minimal menu shows the symbol alone, so its group is 18 wide and starts 11 from the left
    // edge of the 40-wide button.
    const double total = minimal ? kSymbol : fixed + textWidth;
    double x = content.center().x() - total / 2;
    const double centreY = content.center().y();
    widgets::Icons::icon("rectangle.bottomhalf.inset.filled", Palette::textPrimary())
        .paint(&painter, QRectF(x, centreY - kSymbol / 2, kSymbol, kSymbol).toRect());
    if (minimal)
        return;
    x += kSymbol + spacing;
    if (!text.isEmpty()) {
        painter.setFont(font);
        painter.setPen(Palette::textPrimary());
        // The extra 1 in width keeps rounding from clipping the last glyph; the advance below uses
        // the measured width without it.
        painter.drawText(QRectF(x, menu.top(), textWidth + 1, menu.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text);
        x += textWidth + spacing;
    }
    // The chevron turns over while the picker is open.
    const QPointF chevronCentre(x + kChevron / 2, centreY);
    // Moving the origin to the chevron's centre makes it turn on the spot; half way through the
    // animation it stands at 90 degrees. The clamp holds the turn between 0 and 180 degrees.
    painter.save();
    painter.translate(chevronCentre);
    painter.rotate(180 * std::clamp(chevronTurn_->value(), 0.0, 1.0));
    widgets::Icons::icon("chevron.down", Palette::textSecondary())
        .paint(&painter, QRectF(-kChevron / 2, -kChevron / 2, kChevron, kChevron).toRect());
    painter.restore();
}

}  // namespace mirel::timeline
