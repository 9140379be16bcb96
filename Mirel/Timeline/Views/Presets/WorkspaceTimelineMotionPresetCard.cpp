/*
 * Paints one preset as a row of still, texts and plus badge, and reports clicks as an ordinary
 * button. The stored availability decides the dimming, the cursor, the help, the accessible
 * description and whether the mouse can click the card. Hover events and setAvailability both
 * steer the animated value lit_, whose changes cause repaints, and paintEvent blends its colours
 * and scales from it. The preview arrives separately through setPreviewData, and a placeholder arc
 * is drawn as long as there is no image. Name, duration and description are looked up while
 * painting, so a repaint is enough to change their language.
 */
#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>

#include "Mirel/Timeline/Views/WorkspaceTimelineMotion.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/TabularDigitsLabel.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceImmediateHelp.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;
using Kind = WorkspaceMotionPresetInsertionAvailability::Kind;
// Both the frame and the crop of the still use this size, and the text column starts to the right
// of it, at 8 + 164 + 12 = 184.
constexpr QSizeF kPreviewSize(164, 90);

QColor white(double opacity) {
    QColor color(Qt::white);
    color.setAlphaF(opacity);
    return color;
}

// Seconds with one decimal, never with locale separators.
QString seconds(double value) {
    // QString::number uses the C locale, so 2 becomes "2.0" with a point in every language.
    return QString::number(value, 'f', 1);
}

// A text of at most `lines` lines wrapped into `width`, the last one elided.
void drawWrapped(QPainter& painter, const QString& text, const QFont& font, QPointF origin,
                 qreal width, int lines) {
    // The font passed in only measures and breaks the text; the caller must already have set the
    // same font on the painter. The origin is the top left corner, and the ascent is added to
    // reach the baseline.
    QTextLayout layout(text, font);
    layout.beginLayout();
    qreal y = 0;
    const QFontMetricsF metrics(font);
    for (int line = 0; line < lines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        // The width decides how many characters the line takes, so textLength is meaningful only
        // after this call.
        textLine.setLineWidth(width);
        // On the last allowed line with text left over, the whole remainder is elided instead of
        // the wrapped piece. If line two starts at character 40 and holds 38 of a 100 character
        // text, everything from 40 on is shortened to the width and ends in an ellipsis.
        if (line == lines - 1 && textLine.textStart() + textLine.textLength() < text.size()) {
            painter.drawText(
                QPointF(origin.x(), origin.y() + y + metrics.ascent()),
                metrics.elidedText(text.mid(textLine.textStart()), Qt::ElideRight, width));
            break;
        }
        painter.drawText(QPointF(origin.x(), origin.y() + y + metrics.ascent()),
                         text.mid(textLine.textStart(), textLine.textLength()));
        y += metrics.lineSpacing();
    }
    layout.endLayout();
}
}  // namespace

WorkspaceTimelineMotionPresetCard::WorkspaceTimelineMotionPresetCard(
    CameraMotionPresetSummary preset, QWidget* parent)
    : QAbstractButton(parent), preset_(std::move(preset)) {
    setObjectName(QString::fromStdString("workspace.timeline.motionPresets.card." + preset_.id));
    setFixedHeight(kHeight);
    setMinimumWidth(300);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Both lit_ and help_ must exist before the tracked callback below, because it calls
    // setAvailability, which uses them.
    lit_ = new TimelineAnimatedValue(0, TimelineMotion::interaction(), this);
    connect(lit_, &TimelineAnimatedValue::valueChanged, this, [this] { update(); });
    setFocusPolicy(Qt::TabFocus);
    help_ = new widgets::WorkspaceImmediateHelp(
        this, QString(), widgets::WorkspaceImmediateHelpPlacement::below,
        widgets::WorkspaceImmediateHelpTextLayout::wrapped(300));
    widgets::Localization::shared().track(this, [this] {
        setAccessibleName(widgets::localized(preset_.nameLocalizationKey));
        // Passing the stored verdict back in rebuilds the help text and accessible description in
        // the current language.
        setAvailability(availability_);
        update();
    });
}

WorkspaceTimelineMotionPresetCard::~WorkspaceTimelineMotionPresetCard() = default;

QString WorkspaceTimelineMotionPresetCard::durationText(double motionDuration) {
    return widgets::localized("workspace.timeline.motionPresets.durationFormat",
                              {{"seconds", seconds(motionDuration)}});
}

// Gives the sentence for each verdict, used for the help bubble and the accessible description
// alike. Only the gap case carries numbers: 1.2 s free and 2.5 s needed are passed as "1.2" and
// "2.5". The hint for an available card is never shown as a bubble, since updateHelp presents none
// for it.
QString WorkspaceTimelineMotionPresetCard::availabilityHelpText(
    const WorkspaceMotionPresetInsertionAvailability& a) {
    switch (a.kind) {
        case Kind::available:
            return widgets::localized("workspace.timeline.motionPresets.insertHint");
        case Kind::timelineBusy:
            return widgets::localized("workspace.timeline.motionPresets.busyHint");
        case Kind::unsupportedAnimationData:
            return widgets::localized("workspace.timeline.motionPresets.unsupportedDataHint");
        case Kind::invalidDuration:
            return widgets::localized("workspace.timeline.motionPresets.unavailableHint");
        case Kind::playheadOccupied:
            return widgets::localized("workspace.timeline.motionPresets.playheadOccupiedHint");
        case Kind::insufficientGap:
            return widgets::localized("workspace.timeline.motionPresets.insufficientGapHint",
                                      {{"available", seconds(a.availableDuration)},
                                       {"required", seconds(a.requiredDuration)}});
    }
    return {};
}

void WorkspaceTimelineMotionPresetCard::setPreviewData(const QByteArray& bytes) {
    // Decoded once here, so painting only scales the image. Bytes that fail also clear an earlier
    // picture.
    QImage image;
    // Bytes that do not decode keep the placeholder.
    preview_ = image.loadFromData(bytes) ? image : QImage();
    update();
}

void WorkspaceTimelineMotionPresetCard::setAvailability(
    const WorkspaceMotionPresetInsertionAvailability& availability) {
    availability_ = availability;
    // The verdict can change under a resting pointer, with no enter event to follow, so the
    // highlight is steered from here too.
    lit_->animateTo(hovering_ && availability_.isAvailable() ? 1 : 0);
    setAccessibleDescription(availabilityHelpText(availability_));
    setCursor(availability_.isAvailable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateHelp();
    update();
}

qreal WorkspaceTimelineMotionPresetCard::hoverProgress() const {
    return lit_->value();
}

bool WorkspaceTimelineMotionPresetCard::isHelpPresented() const {
    return help_->isPresented();
}

void WorkspaceTimelineMotionPresetCard::updateHelp() {
    help_->setHelpText(availabilityHelpText(availability_));
    // An occupied playhead affects every preset and is announced in the browser's subtitle, so the
    // card shows no bubble for it. The reason still stands in the accessible description.
    help_->setPresented(hovering_ && !availability_.isAvailable() &&
                        availability_.kind != Kind::playheadOccupied);
}

// QAbstractButton asks this for mouse presses and releases; false keeps them from becoming a
// click.
bool WorkspaceTimelineMotionPresetCard::hitButton(const QPoint& point) const {
    // An unavailable card stays hoverable (for its help) but takes no clicks.
    return availability_.isAvailable() && rect().contains(point);
}

void WorkspaceTimelineMotionPresetCard::enterEvent(QEnterEvent* event) {
    // Set before updateHelp, which reads the flag.
    hovering_ = true;
    lit_->animateTo(availability_.isAvailable() ? 1 : 0);
    updateHelp();
    update();
    QAbstractButton::enterEvent(event);
}

void WorkspaceTimelineMotionPresetCard::leaveEvent(QEvent* event) {
    hovering_ = false;
    lit_->animateTo(0);
    updateHelp();
    update();
    QAbstractButton::leaveEvent(event);
}

void WorkspaceTimelineMotionPresetCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool available = availability_.isAvailable();
    // How lit the card is: 0 at rest, 1 hovered and available, eased in between.
    const qreal lit = std::clamp<qreal>(lit_->value(), 0, 1);
    const auto mix = [lit](qreal rest, qreal hovered) { return rest + (hovered - rest) * lit; };
    painter.setOpacity(available ? 1 : 0.48);
    // The lit card grows slightly about its centre.
    const qreal cardScale = mix(1, 1.008);
    // Moves the origin to the centre, scales, and moves it back; without the two shifts the card
    // would grow from its top left corner. All later coordinates are written as if unscaled.
    painter.translate(QPointF(width(), height()) / 2);
    painter.scale(cardScale, cardScale);
    painter.translate(-QPointF(width(), height()) / 2);

    // The inset is half the 0.5 wide outline, which keeps the stroke inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath outline;
    outline.addRoundedRect(card, 12, 12);
    painter.fillPath(outline, white(mix(0.045, 0.095)));
    painter.setPen(QPen(white(mix(0.07, 0.16)), 0.5));
    painter.drawPath(outline);

    // The still, cropped to fill its frame.
    const QRectF previewRect(QPointF(8, (height() - kPreviewSize.height()) / 2), kPreviewSize);
    QPainterPath previewClip;
    previewClip.addRoundedRect(previewRect, 8, 8);
    // Saved so that the rounded clip ends with the still; the badge and the texts lie outside it.
    painter.save();
    painter.setClipPath(previewClip);
    painter.fillRect(previewRect, Palette::workspace());
    if (!preview_.isNull()) {
        // The larger of the two scale factors wins, so no edge stays bare. A 1600 x 900 image
        // becomes 164 x 92.25, and about 1.1 is cut off at the top and at the bottom.
        const QSizeF scaled =
            QSizeF(preview_.size()).scaled(kPreviewSize, Qt::KeepAspectRatioByExpanding);
        const QRectF target(previewRect.center() - QPointF(scaled.width(), scaled.height()) / 2,
                            scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, preview_);
    } else {
        // A small indeterminate indicator stands for the image still loading.
        painter.setPen(QPen(Palette::textSecondary(), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // This one starts at the top and runs 270 degrees, leaving the upper right quarter open.
        painter.drawArc(QRectF(previewRect.center() - QPointF(7, 7), QSizeF(14, 14)), 90 * 16,
                        270 * 16);
    }
    painter.restore();

    // The insert badge.
    const QRectF badge(width() - 8 - 30, (height() - 30) / 2.0, 30, 30);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(mix(0.09, 0.16)));
    // Comes on top of the card's own scaling: the circle grows from 30 to 32.4 about its centre,
    // while the plus keeps its 16 wide box.
    const qreal grow = mix(1, 1.08);
    const QRectF badgeDrawn(badge.center() - QPointF(15 * grow, 15 * grow),
                            QSizeF(30 * grow, 30 * grow));
    painter.drawEllipse(badgeDrawn);
    widgets::Icons::icon("plus", available ? Palette::textPrimary() : Palette::textDisabled())
        .paint(&painter, QRectF(badge.center() - QPointF(8, 8), QSizeF(16, 16)).toRect());

    // The texts, kept at the top of their column.
    const qreal textX = previewRect.right() + 12;
    // The column takes what is left between still and badge. At the minimum width of 300 the badge
    // starts at 262, which leaves 262 - 12 - 184 = 66; the lower bound of 0 prevents a negative
    // width.
    const qreal textWidth = std::max<qreal>(badge.left() - 12 - textX, 0);
    qreal y = 10;
    painter.setPen(Palette::textPrimary());
    const QFont& titleFont = widgets::Typography::sectionTitle();
    const QFontMetricsF titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.drawText(QPointF(textX, y + titleMetrics.ascent()),
                     titleMetrics.elidedText(widgets::localized(preset_.nameLocalizationKey),
                                             Qt::ElideRight, textWidth));
    // From here y runs down the column, each text starting 4 below the one before.
    y += titleMetrics.height() + 4;
    const QFont durationFont = widgets::Typography::font(11, QFont::Medium);
    const QFontMetricsF durationMetrics(durationFont);
    painter.setFont(durationFont);
    painter.setPen(Palette::textSecondary());
    widgets::drawTextWithTabularDigits(painter,
                                       QRectF(textX, y, textWidth, durationMetrics.height()),
                                       Qt::AlignLeft, durationText(preset_.motionDuration));
    y += durationMetrics.height() + 4;
    const QFont descriptionFont = widgets::Typography::font(11);
    // Needed before drawWrapped, which does not set the painter's font itself.
    painter.setFont(descriptionFont);
    drawWrapped(painter, widgets::localized(preset_.descriptionLocalizationKey), descriptionFont,
                QPointF(textX, y), textWidth, 2);

    if (hasFocus()) {
        // Restores full opacity, so the focus ring is as clear on a dimmed card as on an available
        // one.
        painter.setOpacity(1);
        painter.setPen(QPen(Palette::workspaceSelectionBorder(), 1.5));
        // The badge's brush is still set and would otherwise fill the whole card.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }
}

}  // namespace mirel::timeline
