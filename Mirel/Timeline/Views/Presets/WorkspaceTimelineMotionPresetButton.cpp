/*
 * Opens and closes the preset browser from one button and keeps that browser placed while it is
 * open. The pointer browser_ is the whole open or closed state: isPresented, the help bubble and
 * the painting read it, and setPresented is where it is assigned. Clicks, Escape, a press beside
 * the panel and a finished insertion all end in setPresented, so setup and teardown stay paired.
 * While the browser is open, a filter on the window and the button's own moveEvent both lead to
 * placeBrowser, and model changes are passed on to the browser's cards.
 */
#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetButton.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetUseCases.h"
#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetBrowser.h"
#include "Mirel/Timeline/Views/TimelineColorAlpha.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineMotion.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/OverlayModality.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/TabChain.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceImmediateHelp.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;
// The browser's bottom edge sits 8 pt above the button.
constexpr int kBrowserOffset = 470 + 8;

}  // namespace

WorkspaceTimelineMotionPresetButton::WorkspaceTimelineMotionPresetButton(
    WorkspaceTimelineModel& model, QWidget* parent)
    : QAbstractButton(parent), model_(model) {
    setObjectName("workspace.timeline.motionPresets.button");
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it like every other control of the bar; Return and Space open the presets.
    setFocusPolicy(Qt::StrongFocus);
    // The fixed size follows compact_, so setCompact has to set it again. The widths 40 and 132
    // also stand in widthFor in the header and must change together with sizeHint.
    setFixedSize(sizeHint());
    setEnabled(model_.motionPresetUseCases() != nullptr);
    // Created before the tracked callback below, which dereferences help_.
    help_ = new widgets::WorkspaceImmediateHelp(this, QString());
    widgets::Localization::shared().track(this, [this] {
        setAccessibleName(widgets::localized("workspace.timeline.motionPresets.button"));
        setAccessibleDescription(widgets::localized("workspace.timeline.motionPresets.help"));
        help_->setHelpText(accessibleDescription());
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The track picker is closed on every click, whether the click opens or closes the
        // browser.
        if (closeTrackPicker_)
            closeTrackPicker_();
        setPresented(!isPresented());
    });
    // The insertion verdicts depend on the timeline, so an open browser has to ask for them again
    // after a change. A closed one needs nothing, as each opening builds its cards anew.
    connect(&model_, &WorkspaceTimelineModel::changed, this, [this] {
        if (browser_)
            browser_->refreshAvailability();
    });
}

// The browser is a child of the window, not of the button, so it would outlive the button while
// its callbacks still capture this. If the window destroyed it first, the QPointer is already null
// and the delete does nothing.
WorkspaceTimelineMotionPresetButton::~WorkspaceTimelineMotionPresetButton() {
    delete browser_.data();
}

QSize WorkspaceTimelineMotionPresetButton::sizeHint() const {
    return compact_ ? QSize(40, 36) : QSize(132, 36);
}

void WorkspaceTimelineMotionPresetButton::setCompact(bool compact) {
    if (compact_ == compact)
        return;
    compact_ = compact;
    setFixedSize(sizeHint());
    update();
}

// Does nothing when the state already matches, so presentedChanged is emitted for real changes
// only. An opening that finds no use cases also returns without a signal.
void WorkspaceTimelineMotionPresetButton::setPresented(bool presented) {
    if (presented == isPresented())
        return;
    if (presented) {
        CameraMotionPresetUseCases* useCases = model_.motionPresetUseCases();
        if (!useCases)
            return;
        // A fresh browser for every opening; nothing is kept from an earlier one.
        browser_ = new WorkspaceTimelineMotionPresetBrowser(
            useCases->catalog, useCases->previews,
            [this](const CameraMotionPresetSummary& preset) {
                // The verdict is asked for insertionDuration, the same value insert checks; the
                // card's label shows motionDuration instead.
                return model_.motionPresetInsertionAvailability(preset.insertionDuration);
            },
            [this](const CameraMotionPresetSummary& preset) { insert(preset); },
            [this] { setPresented(false); }, window());
        // The panel is the window's only part the keyboard and readers reach while it shows;
        // Escape or a press beside it closes it.
        auto* modality = new widgets::OverlayModality(*browser_);
        modality->setEscape([this] { setPresented(false); });
        modality->setOutsidePress([this] { setPresented(false); });
        // Installed for the time the browser is open and removed first thing on closing.
        window()->installEventFilter(this);
        // A new child widget starts at the window's origin, so it is placed before the transition
        // shows it.
        placeBrowser();
        // The panel grows from its bottom-leading corner, next to the button.
        TimelinePanelTransition::present(browser_, TimelinePanelTransition::kBottomLeading, 0.97);
        widgets::focusFirstWithin(*browser_);
    } else {
        window()->removeEventFilter(this);
        // The focus inside the closing panel comes back to the button, not to the window's
        // first control.
        QWidget* focused = window()->focusWidget();
        // Read before the hide below, because hiding the panel moves the focus out of it and the
        // answer would be lost.
        const bool focusWasInside =
            focused != nullptr && (focused == browser_ || browser_->isAncestorOf(focused));
        TimelinePanelTransition::dismiss(browser_, TimelinePanelTransition::kBottomLeading, 0.97);
        // Hidden first, so what the panel covered is given back before the focus lands.
        browser_->hide();
        // Closing can be started by the browser's own callbacks, onInsert or onClose, whose code
        // is still running at this point. Deletion therefore waits for the event loop.
        browser_->deleteLater();
        // Cleared by hand, since the deferred deletion would leave the pointer set for a while.
        // The updateHelp call and the repaint below already depend on isPresented being false.
        browser_ = nullptr;
        if (focusWasInside && isVisible() && isEnabled())
            setFocus(Qt::OtherFocusReason);
    }
    updateHelp();
    update();
    Q_EMIT presentedChanged(presented);
}

void WorkspaceTimelineMotionPresetButton::insert(const CameraMotionPresetSummary& preset) {
    // Asked again at the moment of choosing, because the card shows the verdict of its last
    // refresh.
    if (!model_.motionPresetInsertionAvailability(preset.insertionDuration).isAvailable())
        return;
    if (revealAnimationTrack_)
        revealAnimationTrack_();
    model_.insertMotionPreset(preset.id);
    setPresented(false);
}

bool WorkspaceTimelineMotionPresetButton::isHelpPresented() const {
    return help_->isPresented();
}

void WorkspaceTimelineMotionPresetButton::updateHelp() {
    // The help gives way to the open browser. Each change of hover or presentation has to call
    // this, as nothing here watches those flags.
    help_->setPresented(hovering_ && !isPresented() && isEnabled());
}

void WorkspaceTimelineMotionPresetButton::placeBrowser() {
    if (!browser_)
        return;
    // The browser's parent is the window, so the position is in window coordinates. With the
    // button at (200, 700) the widget moves to (166, 198); its panel then spans y 222 to 692,
    // which leaves 8 above the button.
    const QPoint topLeft = mapTo(window(), QPoint(0, 0));
    // The widget reaches past the panel by its shadow margins.
    browser_->move(
        topLeft.x() - WorkspaceTimelineMotionPresetBrowser::kShadowMargins.left(),
        topLeft.y() - kBrowserOffset - WorkspaceTimelineMotionPresetBrowser::kShadowMargins.top());
}

bool WorkspaceTimelineMotionPresetButton::eventFilter(QObject* watched, QEvent* event) {
    // Only repositions; the event itself goes on to the window.
    if (watched == window() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeBrowser();
    return QAbstractButton::eventFilter(watched, event);
}

void WorkspaceTimelineMotionPresetButton::moveEvent(QMoveEvent* event) {
    placeBrowser();
    QAbstractButton::moveEvent(event);
}

void WorkspaceTimelineMotionPresetButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    updateHelp();
    update();
    QAbstractButton::enterEvent(event);
}

void WorkspaceTimelineMotionPresetButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    updateHelp();
    update();
    QAbstractButton::leaveEvent(event);
}

void WorkspaceTimelineMotionPresetButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = withAlpha(Qt::white, hovering_ ? 0.07 : 0.02);
    QColor border = withAlpha(Qt::white, hovering_ ? 0.14 : 0.07);
    // The open state replaces the hover colours, whether or not the pointer is over the button.
    if (isPresented()) {
        fill = withAlpha(Palette::control(), 0.94);
        border = withAlpha(Palette::workspaceSelectionBorder(), 0.72);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);

    const QColor ink = isEnabled() ? Palette::textPrimary() : Palette::textDisabled();
    const QFont& font = widgets::Typography::workspaceChromeLabel();
    // The title is the accessible name, so the tracked callback's new name and repaint also change
    // the drawn text.
    const QString text = compact_ ? QString() : accessibleName();
    const QFontMetrics metrics(font);
    const int textWidth = compact_ ? 0 : metrics.horizontalAdvance(text);
    const int iconSide = 18;
    const int content = iconSide + (compact_ ? 0 : 8 + textWidth);
    // With a 60 wide title the content is 18 + 8 + 60 = 86 of 108 available, so the icon starts at
    // 12 + 11 = 23. A title too long to fit gets no centring: the icon stays at 12 and the text is
    // elided. Compact, the icon starts at (40 - 18) / 2 = 11.
    const int available = width() - (compact_ ? 0 : 24);
    int x = (compact_ ? 0 : 12) + std::max(0, (available - content) / 2);
    widgets::Icons::icon("sparkles.rectangle.stack", ink)
        .paint(&painter, QRect(x, (height() - iconSide) / 2, iconSide, iconSide));
    if (!compact_) {
        x += iconSide + 8;
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRect(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(text, Qt::ElideRight, width() - x - 12));
    }
    widgets::paintFocusRing(painter, *this, QRectF(rect()).adjusted(1, 1, -1, -1), 6);
}

}  // namespace mirel::timeline
