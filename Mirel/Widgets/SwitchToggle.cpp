/*
 * Draws a two-state switch from two animated values, one for on and off and one for hover.
 * Toggling sends the first towards 0 or 1, and pointer or enabled-state changes send the second;
 * each step of either asks for a repaint, and `paintEvent` works out the thumb position and the
 * colours afresh from the values of that moment. `trackFrame` is the geometry shared by painting
 * and hover testing, so the lit region and the drawn track stay together.
 */
#include "Mirel/Widgets/SwitchToggle.h"

#include <QEvent>
#include <QHoverEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Shadow.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::widgets {
namespace {

// Blends channel by channel, alpha included: from 0.2 to 0.6 at 0.25 gives 0.3. At or beyond
// either end the colour itself is returned, so a settled switch shows the exact palette colour.
QColor mix(const QColor& from, const QColor& to, qreal amount) {
    if (amount <= 0)
        return from;
    if (amount >= 1)
        return to;
    auto blend = [amount](float a, float b) { return a + (b - a) * static_cast<float>(amount); };
    return QColor::fromRgbF(blend(from.redF(), to.redF()), blend(from.greenF(), to.greenF()),
                            blend(from.blueF(), to.blueF()), blend(from.alphaF(), to.alphaF()));
}

}  // namespace

SwitchToggle::SwitchToggle(QWidget* parent) : QAbstractButton(parent) {
    initialise();
}

SwitchToggle::SwitchToggle(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    initialise();
}

SwitchToggle::~SwitchToggle() = default;

// Shared by both constructors. The animations have to exist before the button can be toggled,
// hovered or painted, since those paths use them unchecked.
void SwitchToggle::initialise() {
    installWidgetsAccessibility();
    setCheckable(true);
    markChoice(*this);  // Space toggles it; Return goes on to the window's default
    setFocusPolicy(Qt::TabFocus);
    // Without this attribute Qt sends no hover events, and `event` would not learn when the
    // pointer crosses the track.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    onProgress_ = new InteractionAnimation(isChecked() ? 1 : 0, this);
    hoverProgress_ = new InteractionAnimation(0, this);
    connect(onProgress_, &InteractionAnimation::valueChanged, this, [this] { update(); });
    connect(hoverProgress_, &InteractionAnimation::valueChanged, this, [this] { update(); });
    // Listens to `toggled` rather than `clicked`, so a change made in code with `setChecked` moves
    // the thumb too.
    connect(this, &QAbstractButton::toggled, this,
            [this](bool on) { onProgress_->animateTo(on ? 1 : 0); });
}

QSize SwitchToggle::sizeHint() const {
    const QString label = text();
    if (label.isEmpty())
        return QSize(static_cast<int>(kTrackFrameWidth), static_cast<int>(kTrackFrameHeight));
    const QFontMetricsF metrics(font());
    const qreal width = metrics.horizontalAdvance(label) + kLabelSpacing + kTrackFrameWidth;
    const qreal height = qMax(kTrackFrameHeight, metrics.height());
    // `toSize` rounds to the nearest pixel, which can lose part of the label's width. A label of
    // 50.4 gives 50.4 + 8 + 42 = 100.4, rounded to 100; the extra pixel makes it 101 and leaves 51
    // for the text, so it is not elided.
    return QSizeF(width, height).toSize() + QSize(1, 0);
}

QSize SwitchToggle::minimumSizeHint() const {
    // Room for the track alone: in a tight layout the label gives way and is elided while the
    // switch stays whole.
    return QSize(static_cast<int>(kTrackFrameWidth), static_cast<int>(kTrackFrameHeight));
}

// In a labelled switch 120 wide, x is 120 - 42 = 78, and right to left the frame is mirrored to 0.
QRectF SwitchToggle::trackFrame() const {
    // With a label the track keeps to the trailing edge; on its own it keeps to the leading one.
    const qreal x = text().isEmpty() ? 0 : width() - kTrackFrameWidth;
    const QRectF logical(x, (height() - kTrackFrameHeight) / 2, kTrackFrameWidth,
                         kTrackFrameHeight);
    // `visualRect` works in whole pixels, so the frame is widened outwards to them. At a height of
    // 29 it would span 0.5 to 28.5 and becomes 0 to 29, with its centre still at 14.5.
    return QStyle::visualRect(layoutDirection(), QRectF(rect()).toAlignedRect(),
                              logical.toAlignedRect());
}

qreal SwitchToggle::thumbOffset() const {
    // Progress 0, 0.5 and 1 give -7.5, 0 and +7.5.
    const qreal offset = -kThumbTravel + 2 * kThumbTravel * onProgress_->value();
    return layoutDirection() == Qt::RightToLeft ? -offset : offset;
}

SwitchToggle::TrackColours SwitchToggle::trackColours(bool isOn, bool effectiveHover,
                                                      bool isFocused) {
    TrackColours colours;
    if (isOn) {
        colours.fill = effectiveHover ? Palette::switchTrackOnHover() : Palette::switchTrackOn();
        colours.stroke =
            effectiveHover ? Palette::switchBorderOnHover() : Palette::switchBorderOn();
    } else {
        colours.fill = effectiveHover ? Palette::switchTrackOffHover() : Palette::switchTrackOff();
        colours.stroke =
            effectiveHover ? Palette::switchBorderOffHover() : Palette::switchBorderOff();
    }
    // Focus replaces the border colour whatever the value or hover; the fill is untouched.
    if (isFocused)
        colours.stroke = Palette::workspaceSelectionBorder();
    colours.strokeWidth = isFocused ? 1.5 : 1;
    return colours;
}

SwitchToggle::TrackColours SwitchToggle::currentTrackColours() const {
    // Blends between four settled looks: first by hover within off and within on, then between
    // those two results. With hover at 1 and on at 0.5 the colour is halfway between the two
    // hovered looks, so both transitions can run at once without a jump.
    const qreal on = onProgress_->value();
    const qreal hover = hoverProgress_->value();
    const TrackColours offIdle = trackColours(false, false, false);
    const TrackColours offHover = trackColours(false, true, false);
    const TrackColours onIdle = trackColours(true, false, false);
    const TrackColours onHover = trackColours(true, true, false);
    TrackColours colours;
    colours.fill =
        mix(mix(offIdle.fill, offHover.fill, hover), mix(onIdle.fill, onHover.fill, hover), on);
    colours.stroke = mix(mix(offIdle.stroke, offHover.stroke, hover),
                         mix(onIdle.stroke, onHover.stroke, hover), on);
    // The focus outline is not blended; it appears and goes with the focus itself.
    if (hasFocus()) {
        colours.stroke = Palette::workspaceSelectionBorder();
        colours.strokeWidth = 1.5;
    }
    return colours;
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);

    const QRectF frame = trackFrame();
    const QString label = text();
    if (!label.isEmpty()) {
        // The space left of the track and its gap, 120 - 42 - 8 = 70 for a width of 120, mirrored
        // in a right-to-left layout. It is held at 0 when the widget is narrower than that.
        const QRectF textArea =
            QStyle::visualRect(layoutDirection(), rect(),
                               QRect(0, 0,
                                     qMax(0, width() - static_cast<int>(kTrackFrameWidth) -
                                                 static_cast<int>(kLabelSpacing)),
                                     height()));
        painter.setFont(font());
        // The active colour is used even while disabled, since the painter's opacity already dims
        // the label; the disabled colour would dim it twice.
        painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        const QString shown =
            fontMetrics().elidedText(label, Qt::ElideRight, static_cast<int>(textArea.width()));
        painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shown);
    }

    const TrackColours colours = currentTrackColours();
    // Centred in the frame, the 38 × 22 track leaves 2 pixels at the sides and 3 above and below,
    // which gives the outline room.
    const QRectF track(frame.center().x() - kTrackWidth / 2, frame.center().y() - kTrackHeight / 2,
                       kTrackWidth, kTrackHeight);
    painter.setPen(QPen(colours.stroke, colours.strokeWidth));
    painter.setBrush(colours.fill);
    painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);

    const QPointF thumbCentre(frame.center().x() + thumbOffset(), frame.center().y());
    const QRectF thumb(thumbCentre.x() - kThumbDiameter / 2, thumbCentre.y() - kThumbDiameter / 2,
                       kThumbDiameter, kThumbDiameter);
    // Drawn before the thumb, so that the thumb covers the inner part of its shadow.
    paintRoundedRectShadow(painter, thumb, kThumbDiameter / 2, QColor(0, 0, 0, 77), 2,
                           QPointF(0, 0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::switchThumb());
    painter.drawEllipse(thumb);
}

bool SwitchToggle::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverEnter:
        // Moves count as well as entering, because the pointer can pass from the label to the
        // track without leaving the widget.
        case QEvent::HoverMove:
            setHoveringTrack(trackFrame().contains(static_cast<QHoverEvent*>(event)->position()));
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave:
            setHoveringTrack(false);
            break;
        default:
            break;
    }
    return QAbstractButton::event(event);
}

void SwitchToggle::changeEvent(QEvent* event) {
    // The pointer may be resting on the track when the switch is enabled or disabled, and no hover
    // event need follow, so the target is worked out again here.
    if (event->type() == QEvent::EnabledChange)
        updateHoverTarget();
    QAbstractButton::changeEvent(event);
}

void SwitchToggle::setHoveringTrack(bool hovering) {
    // Hover moves arrive in a stream; the animation is given a new target just when the answer
    // changes.
    if (hovering == isHoveringTrack_)
        return;
    isHoveringTrack_ = hovering;
    updateHoverTarget();
}

void SwitchToggle::updateHoverTarget() {
    hoverProgress_->animateTo(effectiveHover() ? 1 : 0);
}

}  // namespace mirel::widgets
