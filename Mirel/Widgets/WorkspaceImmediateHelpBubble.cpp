/*
 * Measures, sizes and paints the help panel with its shadow, and fades it in and out. Text and
 * layout changes go through `invalidate`, which drops the cached `Layout`; the next `layout()`
 * call measures again, and both the size methods and `paintEvent` read that one result, so the
 * drawn lines fit the panel. `setPresented` drives the animation, whose value serves as opacity
 * and sets the scale when painting. The widget stays visible until a fade-out has ended.
 */
#include "Mirel/Widgets/WorkspaceImmediateHelpBubble.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <vector>

#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Shadow.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::widgets {
namespace {

// Used both for the margins and for painting the shadow; the two must agree or the shadow is cut
// at the widget's edge.
constexpr qreal kShadowBlur = 8;
constexpr qreal kShadowOffset = 3;

// Built on first use and shared by measuring and painting, so measured widths hold for the drawn
// text.
const QFont& helpFont() {
    static const QFont font = Typography::font(14, QFont::Normal);
    return font;
}

}  // namespace

// Cached result of measuring the text. `lineHeight` is the same for every line, taken from the
// tallest one measured.
struct WorkspaceImmediateHelpBubble::Layout {
    std::vector<QString> lines;  // the text of each line as drawn
    QSizeF textSize;
    qreal lineHeight = 0;
    qreal ascent = 0;
};

WorkspaceImmediateHelpBubble::WorkspaceImmediateHelpBubble(QWidget* parent)
    : QWidget(parent), presentation_(new InteractionAnimation(0, this)) {
    installWidgetsAccessibility();
    // Lets the pointer through to what lies below, so a bubble that covers its owner does not
    // cause a Leave that would dismiss it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // An explicit hide keeps Qt from showing the bubble along with its parent.
    hide();
    connect(presentation_, &InteractionAnimation::valueChanged, this, [this] { update(); });
    connect(presentation_, &InteractionAnimation::finished, this, [this] {
        // The end of a fade-in also arrives here, so the bubble is hidden only if it is still
        // dismissed.
        if (!isPresented_)
            hide();
    });
}

WorkspaceImmediateHelpBubble::WorkspaceImmediateHelpBubble(const QString& helpText,
                                                           WorkspaceImmediateHelpTextLayout layout,
                                                           QWidget* parent)
    : WorkspaceImmediateHelpBubble(parent) {
    helpText_ = helpText;
    textLayout_ = layout;
    resize(sizeHint());
}

// Defined here because `layout_` needs the complete `Layout` type to delete it.
WorkspaceImmediateHelpBubble::~WorkspaceImmediateHelpBubble() = default;

void WorkspaceImmediateHelpBubble::setHelpText(const QString& helpText) {
    if (helpText == helpText_)
        return;
    helpText_ = helpText;
    invalidate();
}

void WorkspaceImmediateHelpBubble::setTextLayout(WorkspaceImmediateHelpTextLayout layout) {
    if (layout == textLayout_)
        return;
    textLayout_ = layout;
    invalidate();
}

void WorkspaceImmediateHelpBubble::invalidate() {
    // Must come before `sizeHint()`, which would otherwise return the size of the old text.
    layout_.reset();
    updateGeometry();
    resize(sizeHint());
    // New text can have the same size, and then the resize alone would not repaint.
    update();
}

// Measures on the first call after a change. The reference holds only until the next `invalidate`.
const WorkspaceImmediateHelpBubble::Layout& WorkspaceImmediateHelpBubble::layout() const {
    if (layout_)
        return *layout_;
    layout_ = std::make_unique<Layout>();
    const QFontMetricsF metrics(helpFont());
    layout_->lineHeight = metrics.height();
    layout_->ascent = metrics.ascent();
    if (!textLayout_.isWrapped()) {
        // One line: line breaks in the text become spaces rather than extra lines.
        QString line = helpText_;
        line.replace(u'\n', u' ');
        layout_->lines.push_back(line);
        // Chinese glyphs come from a fallback font taller than the Latin one: the line is as
        // tall as its tallest glyphs need.
        QTextLayout single(line, helpFont());
        single.beginLayout();
        QTextLine laidOut = single.createLine();
        if (laidOut.isValid()) {
            laidOut.setLineWidth(1e7);  // one line whatever its length
            layout_->lineHeight = std::max(layout_->lineHeight, laidOut.height());
        }
        single.endLayout();
        // Rounded up so a fractional width does not cut the text: 83.2 becomes 84.
        layout_->textSize = QSizeF(std::ceil(metrics.horizontalAdvance(line)), layout_->lineHeight);
        return *layout_;
    }
    const qreal width = textLayout_.maximumWidth();
    QTextLayout text(helpText_, helpFont());
    QTextOption option(Qt::AlignLeading);
    // Breaks inside a word only when the word alone is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text.setTextOption(option);
    text.beginLayout();
    // The ranges are collected first, since whether the third line needs an ellipsis depends on
    // how many lines follow.
    std::vector<std::pair<int, int>> ranges;
    while (true) {
        QTextLine line = text.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ranges.emplace_back(line.textStart(), line.textLength());
        // A line of fallback glyphs (Chinese) is taller than the Latin font's line.
        layout_->lineHeight = std::max(layout_->lineHeight, line.height());
    }
    text.endLayout();
    const std::size_t shown = std::min<std::size_t>(ranges.size(), kMaximumWrappedLines);
    for (std::size_t i = 0; i < shown; ++i) {
        QString line = helpText_.mid(ranges[i].first, ranges[i].second);
        // With five ranges, `shown` is 3 and the line at index 2 takes all text from its start,
        // with breaks collapsed to spaces, cut to `width`.
        if (i + 1 == shown && ranges.size() > shown) {
            // The last shown line carries the rest of the text, cut with an ellipsis.
            line = metrics.elidedText(helpText_.mid(ranges[i].first).simplified(), Qt::ElideRight,
                                      width);
        }
        // A range can include the spaces at its line break.
        while (line.endsWith(u'\n') || line.endsWith(u' '))
            line.chop(1);
        layout_->lines.push_back(line);
    }
    if (layout_->lines.empty())
        layout_->lines.emplace_back();
    // The width is the full maximum even if every line is shorter. Two lines of 18 give a height
    // of 36, and a panel of 52 with the padding.
    layout_->textSize =
        QSizeF(width, layout_->lineHeight * static_cast<qreal>(layout_->lines.size()));
    return *layout_;
}

int WorkspaceImmediateHelpBubble::lineCount() const {
    return static_cast<int>(layout().lines.size());
}

QSize WorkspaceImmediateHelpBubble::panelSize() const {
    const QSizeF text = layout().textSize;
    const qreal width = text.width() + 2 * kHorizontalPadding;
    const qreal height = std::max<qreal>(text.height() + 2 * kVerticalPadding, kMinimumHeight);
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

// Independent of the number of lines: a line height of 18 gives 34, one of 15 gives 31, raised to
// 32.
int WorkspaceImmediateHelpBubble::oneLinePanelHeight() const {
    const qreal height = layout().lineHeight + 2 * kVerticalPadding;
    return std::max(static_cast<int>(std::ceil(height)), kMinimumHeight);
}

QMargins WorkspaceImmediateHelpBubble::shadowMargins() const {
    const int extent = static_cast<int>(shadowExtent(kShadowBlur));
    // The shadow is drawn lower than the panel, so the bottom needs that much more room.
    return QMargins(extent, extent, extent, extent + static_cast<int>(kShadowOffset));
}

QSize WorkspaceImmediateHelpBubble::sizeHint() const {
    const QMargins margins = shadowMargins();
    return panelSize() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void WorkspaceImmediateHelpBubble::setPresented(bool presented) {
    if (presented == isPresented_)
        return;
    // Set before the animation starts, because the `finished` handler reads it.
    isPresented_ = presented;
    if (presented) {
        show();
        raise();
    }
    presentation_->animateTo(presented ? 1 : 0);
    // Covers a dismissal before the fade-in has left 0, when there is nothing to fade.
    if (!presented && presentation_->value() == 0)
        hide();
}

qreal WorkspaceImmediateHelpBubble::presentation() const {
    return presentation_->value();
}

void WorkspaceImmediateHelpBubble::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        invalidate();
    QWidget::changeEvent(event);
}

void WorkspaceImmediateHelpBubble::paintEvent(QPaintEvent*) {
    const qreal shown = presentation_->value();
    if (shown <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(shown);

    const QMargins margins = shadowMargins();
    const QRectF panel(QPointF(margins.left(), margins.top()), QSizeF(panelSize()));
    // Halfway through, the scale is 0.96 + 0.04 × 0.5 = 0.98.
    const qreal scale = kEntranceScale + (1 - kEntranceScale) * shown;
    if (scale < 1) {
        // Moving the origin to the anchor and back keeps that point still while the panel grows:
        // anchored at its bottom, a 32-pixel panel starts with its top 1.28 pixels low.
        const QPointF anchor = panel.topLeft() + anchor_;
        painter.translate(anchor);
        painter.scale(scale, scale);
        painter.translate(-anchor);
    }

    paintRoundedRectShadow(painter, panel, kCornerRadius, QColor(0, 0, 0, 107), kShadowBlur,
                           QPointF(0, kShadowOffset));
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Palette::elevatedPanel(), 0.98));
    painter.drawRoundedRect(panel, kCornerRadius, kCornerRadius);
    painter.setPen(QPen(withOpacity(QColor(Qt::white), 0.22), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(panel, kCornerRadius, kCornerRadius);

    // The panel is always dark, whatever the window's appearance, so its text always is light.
    const Layout& text = layout();
    painter.setFont(helpFont());
    painter.setPen(Palette::textPrimary(Appearance::dark));
    // Equals the vertical padding unless the minimum height applies: a 12-pixel line in a 32-pixel
    // panel starts 10 down.
    const qreal top = panel.top() + (panel.height() - text.textSize.height()) / 2;
    const int flags = Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        // Three lines of 18 in a 70-pixel panel start 8, 26 and 44 pixels below its top.
        const QRectF lineRect(panel.left() + kHorizontalPadding,
                              top + text.lineHeight * static_cast<qreal>(i),
                              panel.width() - 2 * kHorizontalPadding, text.lineHeight);
        painter.drawText(lineRect, flags, text.lines[i]);
    }
}

}  // namespace mirel::widgets
