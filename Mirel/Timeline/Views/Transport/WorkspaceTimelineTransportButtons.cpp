/*
 * Draws the transport's controls and turns their input into model calls or callbacks. The playback
 * button keeps no playing state of its own: a click asks the model to play or pause, and refresh()
 * reads the model back into the enabled state, the cross-fade, the name and the help. The icon
 * buttons tie their hover help to being enabled. The volume control holds a draft that slider
 * moves change and preview, and hands it over once when the edit ends; volumes from outside reach
 * the draft only between edits.
 */
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTransportButtons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Views/TimelineColorAlpha.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineMotion.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/TabularDigitsLabel.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceImmediateHelp.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;
// One wheel notch or arrow key: one percent.
constexpr double kVolumeStep = 0.01;

}  // namespace

// MARK: Play and pause

TimelinePlaybackButton::TimelinePlaybackButton(WorkspaceTimelineModel& model, QWidget* parent)
    : QAbstractButton(parent), model_(model) {
    setObjectName("workspace.timeline.playPause");
    setFixedSize(sizeHint());
    // A Tab stop; Space and Return on it play or pause (see installKeyboardActivation).
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    help_ = new widgets::WorkspaceImmediateHelp(this, QString());
    // Created before refresh() is registered below, since refresh() uses both this value and the
    // help without checking them. It starts at the model's current state, so a button made during
    // playback does not fade in.
    playing_ =
        new TimelineAnimatedValue(model_.isPlaying() ? 1 : 0, TimelineMotion::interaction(), this);
    connect(playing_, &TimelineAnimatedValue::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The model is asked at the moment of the click, not the fading value, so a click in the
        // middle of a cross-fade still does the right one of the two.
        if (model_.isPlaying())
            model_.pause();
        else
            model_.play();
    });
    widgets::Localization::shared().track(this, [this] { refresh(); });
}

bool TimelinePlaybackButton::presentsAsEnabled() const {
    // Checked first, so that playback under way can be paused even when one of the conditions
    // below would keep it from starting.
    if (model_.isPlaying())
        return true;
    if (model_.hasUnsupportedAnimationData() || model_.clipDragPreview())
        return false;
    return model_.canvasDuration() > 0;
}

qreal TimelinePlaybackButton::playingProgress() const {
    return playing_->value();
}

void TimelinePlaybackButton::refresh() {
    setEnabled(presentsAsEnabled());
    playing_->animateTo(model_.isPlaying() ? 1 : 0);
    const QString help = widgets::localized(model_.isPlaying() ? "workspace.timeline.pause"
                                                               : "workspace.timeline.play");
    setAccessibleName(help);
    help_->setHelpText(help);
    // The enabled state was updated above, so help already on show goes away when the button
    // becomes disabled under the pointer.
    help_->setPresented(hovering_ && isEnabled());
    update();
}

void TimelinePlaybackButton::enterEvent(QEnterEvent* event) {
    // Set before refresh(), which decides from it whether the help is presented; leaving works the
    // same way.
    hovering_ = true;
    refresh();
    QAbstractButton::enterEvent(event);
}

void TimelinePlaybackButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    refresh();
    QAbstractButton::leaveEvent(event);
}

void TimelinePlaybackButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QRectF circle(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24);
    painter.setBrush(withAlpha(Palette::control(), hovering_ ? 0.88 : 0.18));
    painter.setPen(QPen(withAlpha(Palette::textPrimary(), hovering_ ? 1 : 0.82), 1.5));
    // Clamped because the value is used as an opacity below, for one symbol directly and for the
    // other as its complement.
    painter.drawEllipse(circle);
    // The play and pause symbols cross-fade as playback starts or stops.
    const qreal playing = std::clamp<qreal>(playing_->value(), 0, 1);
    // The fade multiplies the opacity already set, so a disabled button stays dimmed: at a
    // progress of 0.25 its play symbol is drawn at 0.45 × 0.75 ≈ 0.34 and its pause symbol at
    // about 0.11.
    const qreal opacity = painter.opacity();
    const QRect symbol = QRectF(circle.center() - QPointF(6, 6), QSizeF(12, 12)).toRect();
    if (playing < 1) {
        painter.setOpacity(opacity * (1 - playing));
        widgets::Icons::icon("play.fill", Palette::textPrimary()).paint(&painter, symbol);
    }
    if (playing > 0) {
        painter.setOpacity(opacity * playing);
        widgets::Icons::icon("pause.fill", Palette::textPrimary()).paint(&painter, symbol);
    }
    // Back to full opacity, or the focus ring would take on the strength of the symbol painted
    // last.
    painter.setOpacity(1);
    widgets::paintFocusRing(painter, *this, circle.adjusted(-3, -3, 3, 3), 15);
}

// MARK: Separator

TimelineTransportSeparator::TimelineTransportSeparator(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, 22);
}

void TimelineTransportSeparator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor line = Palette::separator();
    line.setAlphaF(0.64f);
    // Centred in the 9 pt width, the line starts at x = 4.25.
    painter.fillRect(QRectF((width() - 0.5) / 2, 0, 0.5, height()), line);
}

// MARK: Icon buttons

TimelineTransportIconButton::TimelineTransportIconButton(std::string symbol, std::string helpKey,
                                                         QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), helpKey_(std::move(helpKey)) {
    setObjectName(QString::fromStdString(helpKey_));
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    help_ = new widgets::WorkspaceImmediateHelp(this, QString());
    widgets::Localization::shared().track(this, [this] {
        setAccessibleName(widgets::localized(helpKey_));
        // Reads back the name set just above, so the help and the accessible name cannot differ.
        help_->setHelpText(accessibleName());
    });
}

void TimelineTransportIconButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    help_->setPresented(isEnabled());
    update();
    QAbstractButton::enterEvent(event);
}

void TimelineTransportIconButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    help_->setPresented(false);
    update();
    QAbstractButton::leaveEvent(event);
}

void TimelineTransportIconButton::changeEvent(QEvent* event) {
    // Being disabled ends the hover, so enabling the button again brings back neither fill nor
    // help until the pointer enters anew. If the pointer entered while the button was disabled,
    // the help appears as soon as it is enabled.
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            hovering_ = false;
        help_->setPresented(hovering_ && isEnabled());
    }
    QAbstractButton::changeEvent(event);
}

void TimelineTransportIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovering_ && isEnabled()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, Palette::control());
    }
    widgets::Icons::icon(symbol_, isEnabled() ? Palette::textPrimary() : Palette::textDisabled())
        .paint(&painter, QRect(7, 7, 14, 14));
    widgets::paintFocusRing(painter, *this, QRectF(rect()), 6);
}

// MARK: Original audio

WorkspaceTimelineVideoOriginalAudioControl::WorkspaceTimelineVideoOriginalAudioControl(
    std::function<void(double)> onPreview, std::function<void(double)> onCommit, QWidget* parent)
    : QWidget(parent), onPreview_(std::move(onPreview)), onCommit_(std::move(onCommit)) {
    setObjectName("workspace.timeline.videoOriginalAudio");
    setFixedHeight(28);
    speaker_ = new QLabel(this);
    speaker_->setFixedSize(20, 28);
    speaker_->setAlignment(Qt::AlignCenter);
    percentage_ = new widgets::TabularDigitsLabel(this);
    percentage_->setFixedWidth(38);
    percentage_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    percentage_->setFont(widgets::Typography::font(13, QFont::Medium));
    slider_ = new widgets::WorkspaceSliderControl(this);
    slider_->setFixedSize(78, 28);
    slider_->setRange(0, 1);
    // A click gives it the keyboard: the arrows step it, Space still plays.
    slider_->setStepSize(kVolumeStep);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(speaker_);
    row->addWidget(percentage_);
    row->addWidget(slider_);
    // Every way the slider moves (a drag, a press beside the knob, a wheel notch, a key) is an
    // edit: previewed at each move and committed when it ends.
    connect(slider_, &widgets::WorkspaceSliderControl::valueMoved, this,
            &WorkspaceTimelineVideoOriginalAudioControl::setDraftVolume);
    // The start and the end of an edit arrive apart from its moves: the moves only preview, and
    // the end commits the last draft.
    connect(slider_, &widgets::WorkspaceSliderControl::editingChanged, this,
            &WorkspaceTimelineVideoOriginalAudioControl::setEditing);
    widgets::Localization::shared().track(this, [this] {
        setToolTip(widgets::localized("workspace.timeline.videoOriginalAudioHelp"));
        slider_->setAccessibleName(widgets::localized("workspace.timeline.videoOriginalAudio"));
    });
    // Fills the symbol, the percentage and the slider from the initial draft of 1 until the owner
    // calls setVolume().
    refresh();
}

QString WorkspaceTimelineVideoOriginalAudioControl::formattedVolume(double volume) {
    // Rounded to a whole percent: 0.126 reads "13%".
    return QString::number(static_cast<long long>(std::round(volume * 100))) + "%";
}

const char* WorkspaceTimelineVideoOriginalAudioControl::speakerSymbol(double volume) {
    // Only a volume of 0 or less counts as muted. 0.004 reads "0%" but still gets the one-wave
    // symbol, and 0.25 is the first value with the two-wave one.
    if (volume <= 0)
        return "speaker.slash.fill";
    return volume < 0.25 ? "speaker.wave.1.fill" : "speaker.wave.2.fill";
}

void WorkspaceTimelineVideoOriginalAudioControl::setVolume(double volume) {
    // During an edit the draft belongs to the user; taking a volume from outside here would pull
    // the knob away from the pointer and change what is committed.
    if (editing_)
        return;
    draft_ = std::clamp(volume, 0.0, 1.0);
    refresh();
}

void WorkspaceTimelineVideoOriginalAudioControl::setDraftVolume(double volume) {
    draft_ = volume <= 0 ? 0 : std::min(volume, 1.0);
    // The display is brought up to date before the callback runs, so an owner that reads
    // draftVolume() from it gets the clamped value.
    refresh();
    if (onPreview_)
        onPreview_(draft_);
}

void WorkspaceTimelineVideoOriginalAudioControl::setEditing(bool editing) {
    // A repeated start or end is dropped, so one edit cannot commit twice.
    if (editing_ == editing)
        return;
    // Cleared before the commit, so that a setVolume() called from within onCommit_ is accepted
    // rather than ignored as part of the edit.
    editing_ = editing;
    if (!editing_ && onCommit_)
        onCommit_(draft_);
}

void WorkspaceTimelineVideoOriginalAudioControl::refresh() {
    const QColor ink = isEnabled() ? Palette::textPrimary() : Palette::textDisabled();
    speaker_->setPixmap(widgets::Icons::icon(speakerSymbol(draft_), ink).pixmap(QSize(14, 14)));
    percentage_->setText(formattedVolume(draft_));
    QPalette colors = percentage_->palette();
    // A label draws its text in the WindowText colour, which keeps the percentage in the same ink
    // as the speaker symbol.
    colors.setColor(QPalette::WindowText, ink);
    percentage_->setPalette(colors);
    slider_->setAccessibleValueText(percentage_->text());
    // Writes the clamped draft back, so the knob, the percentage and the spoken value show the
    // same volume whether it came from the slider or from the owner.
    slider_->setValue(draft_);
}

}  // namespace mirel::timeline
