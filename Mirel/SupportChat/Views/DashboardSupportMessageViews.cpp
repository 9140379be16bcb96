/*
 * Measures and paints the chat bubbles, and draws the pulsing placeholder shown while a
 * conversation loads. A bubble starts in one of two factories, which pick its style and content
 * from a message and then run one shared layout pass for a given width. That pass fixes the size,
 * the chip rectangles and the text origin; painting and hit testing read these results, so the
 * stacking in the layout and in the painting must stay in step. Spinners take their angle from a
 * shared clock function at paint time and move only when something repaints them.
 */
#include "Mirel/SupportChat/Views/DashboardSupportMessageViews.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "Mirel/SupportChat/Models/DashboardSupportModel.h"
#include "Mirel/SupportChat/Views/SupportChatPalette.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::supportchat {
namespace {

using widgets::DashboardTypography;
using widgets::Palette;

constexpr qreal kBubbleSideInset = 16;
constexpr qreal kBubbleVerticalInset = 12;
constexpr qreal kSpacing = 9;
constexpr qreal kRadius = 15;
constexpr QSizeF kImageBox(260, 180);
// A chip is 49 high: 9 above, 16 for the name, 2 between, 13 for the size and 9 below. paint()
// places the two text rows by the same numbers, so change both together.
constexpr qreal kSummaryHeight = 9 + 16 + 2 + 13 + 9;

// Gives the largest size of the same proportions that fits the box, so small images are enlarged
// too. With a maximum width of 268, an image of 1000 × 500 becomes 260 × 130; with 200, one of 400
// × 400 becomes 180 × 180, as the height limits it.
QSizeF fitted(const QSize& image, qreal maximumWidth) {
    if (image.isEmpty()) {
        return {};
    }
    const QSizeF box(std::min(kImageBox.width(), maximumWidth), kImageBox.height());
    return QSizeF(image).scaled(box, Qt::KeepAspectRatio);
}

QPainterPath rounded(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

// The remainder is taken on whole milliseconds before the conversion to floating point, so the
// result stays in [0, 360): 375 ms into a turn gives 90. A steady clock does not jump when the
// system time is changed.
qreal supportSpinnerAngle() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<qreal>(milliseconds % 1500) * 360.0 / 1500.0;
}

// Units are powers of 1000 with one decimal, written in the default locale: 1500000 gives "1.5 MB"
// in English.
QString formattedByteCount(std::int64_t bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

DashboardSupportBubbleLayout DashboardSupportBubbleLayout::delivered(
    const SupportMessage& message, const std::optional<QImage>& imagePreview, qreal maximumWidth) {
    DashboardSupportBubbleLayout layout;
    layout.style_ = message.sender == SupportSender::user ? Style::user : Style::support;
    layout.image_ = imagePreview;
    // A preview takes the place of the chips for all attachments; without one, each attachment
    // gets its own chip in message order.
    if (!imagePreview) {
        for (const SupportAttachment& attachment : message.attachments) {
            layout.summaries_.push_back({QString::fromStdString(attachment.originalName),
                                         formattedByteCount(attachment.size),
                                         attachment.kind == "SCREENSHOT"});
        }
    }
    // Attachments without text leave text_ empty, so the bubble gets no text block. The notice
    // fills in when a message has neither, which would otherwise be an empty bubble.
    if (!message.text.empty()) {
        layout.text_ = QString::fromStdString(message.text);
    } else if (message.attachments.empty()) {
        layout.text_ = widgets::localized("supportChat.message.unsupported");
        layout.textIsNotice_ = true;
    }
    // Must come last, since it measures the image, chips and text set above.
    layout.layOut(maximumWidth);
    return layout;
}

// Anything not marked as failed is drawn as still sending. Empty text creates no text layout, so
// an image alone makes a bubble without a text block.
DashboardSupportBubbleLayout DashboardSupportBubbleLayout::outbound(
    const DashboardSupportOutboundMessage& message, qreal maximumWidth) {
    DashboardSupportBubbleLayout layout;
    layout.style_ = message.state.failed ? Style::outboundFailed : Style::outboundSending;
    if (message.image) {
        layout.image_ = message.image->preview.image;
    }
    layout.text_ = QString::fromStdString(message.text);
    layout.layOut(maximumWidth);
    return layout;
}

// Stacks image, chips and text from top to bottom, keeping a running height without the outer
// insets. The bubble shrinks to its widest part: an image of 260 × 130 above a narrower text 18
// high gives 260 + 32 = 292 by 130 + 9 + 18 + 24 = 181.
void DashboardSupportBubbleLayout::layOut(qreal maximumWidth) {
    // The floor of 40 keeps the wrapping width positive in very narrow views; the bubble may then
    // be wider than maximumWidth.
    const qreal contentWidth = std::max<qreal>(40, maximumWidth - 2 * kBubbleSideInset);
    qreal width = 0;
    qreal height = 0;
    // The gap goes before a part, and only when something lies above it, so neither the first nor
    // the last part carries a spare 9.
    auto stack = [&](QSizeF part) {
        height += (height > 0 ? kSpacing : 0) + part.height();
        width = std::max(width, part.width());
    };
    if (image_) {
        imageSize_ = fitted(image_->size(), contentWidth);
        stack(imageSize_);
    }
    summaryRects_.clear();
    for (std::size_t i = 0; i < summaries_.size(); ++i) {
        const QSizeF chip(std::min<qreal>(contentWidth, 220), kSummaryHeight);
        // The position is worked out before stack() adds this chip to the height, and so repeats
        // the gap that stack() will add. Two chips alone start at 12 and at 12 + 49 + 9 = 70.
        summaryRects_.emplace_back(
            QPointF(kBubbleSideInset, kBubbleVerticalInset + height + (height > 0 ? kSpacing : 0)),
            chip);
        stack(chip);
    }
    if (!text_.isEmpty()) {
        // Copies of the bubble share this layout through the pointer. After endLayout() it is only
        // read, which makes the sharing harmless.
        textLayout_ = std::make_shared<QTextLayout>(text_, DashboardTypography::body());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        textLayout_->setTextOption(option);
        textLayout_->setCacheEnabled(true);
        textLayout_->beginLayout();
        qreal y = 0;
        qreal widest = 0;
        for (QTextLine line = textLayout_->createLine(); line.isValid();
             line = textLayout_->createLine()) {
            // The width has to be set before the line's height and natural width are read, because
            // it decides which characters the line holds.
            line.setLineWidth(contentWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
            widest = std::max(widest, line.naturalTextWidth());
        }
        textLayout_->endLayout();
        // Uses the widest line actually filled, not the wrapping width, so short messages get
        // narrow bubbles. Rounding up keeps a fraction of a pixel from being cut off.
        textSize_ = QSizeF(std::ceil(widest), std::ceil(y));
        textOrigin_ =
            QPointF(kBubbleSideInset, kBubbleVerticalInset + height + (height > 0 ? kSpacing : 0));
        stack(textSize_);
    }
    size_ = QSizeF(std::ceil(width + 2 * kBubbleSideInset),
                   std::ceil(height + 2 * kBubbleVerticalInset));
}

QRectF DashboardSupportBubbleLayout::textRect() const {
    return textLayout_ ? QRectF(textOrigin_, textSize_) : QRectF();
}

// Picks the line by height alone and then the nearest cursor position in it, so a point beside a
// line still hits that line. Points above the text give 0, points below it the text's length,
// which lets a selection be dragged past either end.
int DashboardSupportBubbleLayout::textPositionAt(QPointF point) const {
    if (!textLayout_ || textLayout_->lineCount() == 0) {
        return 0;
    }
    const QPointF local = point - textOrigin_;
    if (local.y() < 0) {
        return 0;
    }
    for (int index = 0; index < textLayout_->lineCount(); ++index) {
        const QTextLine line = textLayout_->lineAt(index);
        if (local.y() < line.y() + line.height()) {
            return line.xToCursor(local.x());
        }
    }
    return static_cast<int>(text_.size());
}

// Pairs each name and size, as in "report.pdf, 1.2 MB", with the rectangle layOut() stored at the
// same index.
std::vector<std::pair<QString, QRectF>> DashboardSupportBubbleLayout::attachmentSummaries() const {
    std::vector<std::pair<QString, QRectF>> described;
    for (std::size_t index = 0; index < summaries_.size() && index < summaryRects_.size();
         ++index) {
        described.emplace_back(
            summaries_[index].name + QStringLiteral(", ") + summaries_[index].size,
            summaryRects_[index]);
    }
    return described;
}

// Walks down the parts in the order and with the spacing of layOut(). The outer save and restore
// return the painter to the caller with its pen, font and opacity unchanged.
void DashboardSupportBubbleLayout::paint(QPainter& painter, QPointF origin,
                                         std::optional<std::pair<int, int>> selection) const {
    painter.save();
    const QRectF bubble(origin, size_);
    // Outgoing bubbles count as the user's own, so every style but support gets white content on
    // blue.
    const bool userColours = style_ != Style::support;
    if (style_ == Style::outboundSending) {
        painter.setOpacity(0.84);
    }
    if (style_ == Style::support) {
        // A soft shadow 2 points down, black at 5 %.
        painter.fillPath(rounded(bubble.translated(0, 2).adjusted(-1, -1, 1, 1), kRadius + 1),
                         QColor(0, 0, 0, 13));
        painter.fillPath(rounded(bubble, kRadius), QColor(255, 255, 255, 230));
    } else {
        painter.fillPath(rounded(bubble, kRadius), SupportChatPalette::accentBlue());
    }
    if (style_ == Style::outboundFailed) {
        painter.setPen(
            QPen(SupportChatPalette::withAlpha(SupportChatPalette::failureRed(), 0.78), 1.5));
        // Moving the path in by half of the 1.5 pen width keeps the whole outline inside the
        // bubble.
        painter.drawPath(rounded(bubble.adjusted(0.75, 0.75, -0.75, -0.75), kRadius));
    }
    const QColor textColour = userColours ? QColor(Qt::white) : Palette::dashboardTextPrimary();
    qreal y = bubble.top() + kBubbleVerticalInset;
    const qreal x = bubble.left() + kBubbleSideInset;
    auto advance = [&](qreal height) { y += height + kSpacing; };
    if (image_) {
        const QRectF target(QPointF(x, y), imageSize_);
        // The clip, the translation and the rotation below apply to the image alone; without this
        // inner save they would also affect what is drawn after it.
        painter.save();
        painter.setClipPath(rounded(target, 10));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *image_);
        if (style_ == Style::outboundSending) {
            painter.fillRect(target, QColor(0, 0, 0, 51));
            const QPointF centre = target.center();
            painter.setBrush(QColor(0, 0, 0, 77));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(centre, 17, 17);
            painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            painter.translate(centre);
            painter.rotate(supportSpinnerAngle());
            // Angles are in sixteenths of a degree: the arc starts at the top and runs clockwise
            // for three quarters of a circle. Its rectangle is centred on the origin, which was
            // moved to the image's centre so that the rotation turns it in place.
            painter.drawArc(QRectF(-8, -8, 16, 16), 90 * 16, -270 * 16);
        }
        painter.restore();
        advance(imageSize_.height());
    }
    for (const Summary& summary : summaries_) {
        const QRectF chip(x, y, std::min<qreal>(size_.width() - 2 * kBubbleSideInset, 220),
                          kSummaryHeight);
        painter.fillPath(rounded(chip, 9), QColor(255, 255, 255, 33));
        const QIcon icon = widgets::Icons::icon(summary.isScreenshot ? "photo" : "doc", textColour);
        icon.paint(&painter, QRectF(chip.left() + 9, chip.center().y() - 9, 18, 18).toRect());
        painter.setPen(textColour);
        painter.setFont(DashboardTypography::font(12, QFont::Medium));
        // The name starts after 9 of inset, 18 of icon and 9 of gap, and stops 9 before the right
        // edge: a chip 220 wide leaves 175.
        const QRectF label(chip.left() + 36, chip.top() + 9, chip.width() - 45, 16);
        // Cutting in the middle keeps the end of the file name, and so its extension, readable.
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(summary.name, Qt::ElideMiddle,
                                                          static_cast<int>(label.width())));
        // Multiplying and later dividing keeps whatever opacity the painter already had, where a
        // fixed value would override it.
        painter.setOpacity(painter.opacity() * 0.72);
        painter.setFont(DashboardTypography::metadata());
        painter.drawText(QRectF(label.left(), label.bottom() + 2, label.width(), 13),
                         Qt::AlignLeft | Qt::AlignVCenter, summary.size);
        painter.setOpacity(painter.opacity() / 0.72);
        advance(kSummaryHeight);
    }
    if (textLayout_) {
        painter.setPen(textColour);
        QList<QTextLayout::FormatRange> selected;
        // An empty or reversed pair draws no highlight; (2, 5) marks three characters from
        // position 2.
        if (selection && selection->second > selection->first) {
            QTextLayout::FormatRange range;
            range.start = selection->first;
            range.length = selection->second - selection->first;
            // A light wash on the blue bubbles, the desktop's selection on the white ones.
            range.format.setBackground(userColours
                                           ? QColor(255, 255, 255, 90)
                                           : QColor(SupportChatPalette::accentBlue().lighter(170)));
            range.format.setForeground(textColour);
            selected.append(range);
        }
        // Uses the origin stored by layOut() instead of y, so the drawn text matches textRect()
        // and textPositionAt().
        textLayout_->draw(&painter, origin + textOrigin_, selected);
    }
    painter.restore();
}

// Loading view ---------------------------------------------------------------------------------

DashboardSupportLoadingView::DashboardSupportLoadingView(QWidget* parent)
    : QWidget(parent), pulse_(new QVariantAnimation(this)) {
    pulse_->setStartValue(0.42);
    pulse_->setEndValue(0.78);
    pulse_->setDuration(850);
    pulse_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toReal();
        update();
    });
    // Each leg lasts 850 ms, so a full pulse takes 1.7 s. Stopping the animation early does not
    // emit this signal, so hideEvent() can end the loop.
    connect(pulse_, &QVariantAnimation::finished, this, [this] {
        // Back and forth for as long as the view is shown.
        pulse_->setDirection(pulse_->direction() == QAbstractAnimation::Forward
                                 ? QAbstractAnimation::Backward
                                 : QAbstractAnimation::Forward);
        pulse_->start();
    });
    widgets::Localization::shared().track(this, [this] {
        setAccessibleName(widgets::localized("supportChat.loading.label"));
        update();
    });
}

void DashboardSupportLoadingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // With reduced motion the opacity rests at 0.6, midway between the two ends of the pulse. The
    // running check leaves an animation already under way alone when another show event arrives.
    if (widgets::Motion::isReduced()) {
        opacity_ = 0.6;
    } else if (pulse_->state() != QAbstractAnimation::Running) {
        pulse_->start();
    }
}

// Stops the repaints while nothing can be seen; showEvent() starts them again.
void DashboardSupportLoadingView::hideEvent(QHideEvent* event) {
    pulse_->stop();
    QWidget::hideEvent(event);
}

// Draws everything at the pulse's current opacity. The spinner has no timer of its own and turns
// on the repaints the pulse causes.
void DashboardSupportLoadingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QRectF area = QRectF(rect()).adjusted(44, 30, -44, -30);
    struct Skeleton {
        bool isUser;
        qreal width;
    };
    const Skeleton rows[] = {{false, 230}, {true, 310}, {false, 170}, {true, 250}};
    qreal y = area.top();
    for (const Skeleton& row : rows) {
        // Leaves 40 free for the avatar and its gap, so a row on either side fits a narrow view.
        const qreal width = std::min(row.width, area.width() - 40);
        // A bubble of 42, a gap of 7 and a bar of 7 make 56; with 22 between rows, each starts 78
        // below the one before.
        const qreal stackHeight = 42 + 7 + 7;
        qreal x = area.left();
        if (row.isUser) {
            x = area.right() - width;
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 209));
            // The avatar's circle ends level with the bar under the bubble, at y + 56.
            painter.drawEllipse(QRectF(area.left(), y + stackHeight - 30, 30, 30));
            x = area.left() + 40;
        }
        painter.fillPath(rounded(QRectF(x, y, width, 42), kRadius),
                         row.isUser
                             ? SupportChatPalette::withAlpha(SupportChatPalette::accentBlue(), 0.28)
                             : QColor(255, 255, 255, 209));
        const qreal barX = row.isUser ? x + width - 82 : x;
        painter.fillPath(rounded(QRectF(barX, y + 49, 82, 7), 3.5), QColor(0, 0, 0, 18));
        y += stackHeight + 22;
    }
    painter.setFont(DashboardTypography::font(11));
    painter.setPen(Palette::dashboardTextTertiary());
    const QString caption = widgets::localized("supportChat.loading.caption");
    const int captionWidth = painter.fontMetrics().horizontalAdvance(caption);
    // Centres spinner and text as one block: 12 of spinner, 8 of gap, then the caption.
    const QPointF captionOrigin(area.center().x() - (captionWidth + 20) / 2.0, area.bottom() - 14);
    painter.setPen(QPen(Palette::dashboardTextTertiary(), 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.save();
    painter.translate(captionOrigin + QPointF(6, 6));
    painter.rotate(supportSpinnerAngle());
    painter.drawArc(QRectF(-6, -6, 12, 12), 90 * 16, -270 * 16);
    painter.restore();
    // The 4 extra units of width keep rounding in the measured width from clipping the last
    // letter.
    painter.drawText(QRectF(captionOrigin.x() + 20, captionOrigin.y() - 2, captionWidth + 4, 16),
                     Qt::AlignLeft | Qt::AlignVCenter, caption);
}

}  // namespace mirel::supportchat
