/*
 * Builds the widgets a notification list can show: a row per message, a skeleton while loading,
 * and a centred message. A row keeps its own copy of the item and lays its labels out inside one
 * large button; an unread item adds a second button beside it. Clicks leave as signals and change
 * nothing in the widget that sent them. The message of a row is stored in full and cut by
 * elidedLines at each paint. Accessible names and the mark-read caption are set in callbacks
 * registered with Localization, not directly in the constructors.
 */
#include "Mirel/Notifications/Views/DashboardNotificationStates.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSizePolicy>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include "Mirel/Notifications/Views/DashboardOverlayComponents.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::notifications {

namespace {

using widgets::DashboardTypography;
using widgets::localized;

// HexArgb keeps the alpha channel, which a plain "#RRGGBB" name would drop from the style sheets
// below: QColor(248, 251, 255) gives "#fff8fbff".
QString colorName(const QColor& color) {
    return color.name(QColor::HexArgb);
}

// PlainText makes markup in the text show literally; a QLabel would otherwise guess the format.
// The colour lives in the style sheet, and mouse events pass through to whatever lies beneath,
// such as the open button of a row.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    result->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(colorName(color)));
    result->setAttribute(Qt::WA_TransparentForMouseEvents);
    return result;
}

// A symbol centred in a rounded tile.
QLabel* symbolTile(const std::string& symbol, int symbolSize, const QColor& tint,
                   const QColor& fill, int side, int radius, QWidget* parent) {
    auto* tile = new QLabel(parent);
    tile->setTextFormat(Qt::PlainText);
    tile->setFixedSize(side, side);
    tile->setAlignment(Qt::AlignCenter);
    // The pixmap is smaller than the tile and centred in it: a symbol of 14 in a tile of 34 leaves
    // 10 on each side.
    tile->setPixmap(widgets::Icons::icon(symbol, tint).pixmap(QSize(symbolSize, symbolSize)));
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: %2px;").arg(colorName(fill)).arg(radius));
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tile;
}

// The open area of a row: its children draw the content; it draws the hover tint.
class RowOpenButton final : public QAbstractButton {
public:
    explicit RowOpenButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // The opacity reaches the tint alone, because the labels are child widgets that paint
    // themselves afterwards. Pressing therefore weakens the tint to 72 % and leaves the text at
    // full strength.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(isDown() ? 0.72 : 1.0);
        painter.fillRect(rect(), widgets::dashboardButtonHoverTint(
                                     DashboardButtonHoverTone::standard, hovering_, isEnabled()));
    }
    void enterEvent(QEnterEvent* event) override {
        hovering_ = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        hovering_ = false;
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    bool hovering_ = false;
};

// The message of a row: its full text wrapped to the current width, at most two lines, the second
// ending in "…" when cut. Drawn at paint time so that it always follows the row's width.
class TwoLineLabel final : public QLabel {
public:
    TwoLineLabel(QString text, QWidget* parent) : QLabel(std::move(text), parent) {
        setTextFormat(Qt::PlainText);
    }

protected:
    // Replaces QLabel's own drawing, so the pen and font have to be taken from the widget here.
    // text() still returns the uncut message; only what is drawn gets shortened.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const QStringList lines = elidedLines(text(), font(), width(), 2).split(QLatin1Char('\n'));
        // Each line gets half the height and is centred in it: at a height of 40 the lines occupy
        // 0 to 20 and 20 to 40. A message of one line stays in the upper half.
        const qreal lineHeight = height() / 2.0;
        // The second bound matters when elidedLines returns its input untouched, which may then
        // contain more line breaks of its own.
        for (int index = 0; index < lines.size() && index < 2; ++index) {
            painter.drawText(QRectF(0, index * lineHeight, width(), lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, lines[index]);
        }
    }
};

}  // namespace

// Lets QTextLayout break the text for `width`, takes up to `lines` pieces and joins them with
// '\n'. An empty text or a width of zero or less comes back unchanged. For other input `lines`
// must be at least 1, since the cut case works on the last piece collected.
QString elidedLines(const QString& text, const QFont& font, int width, int lines) {
    if (width <= 0 || text.isEmpty()) {
        return text;
    }
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList shown;
    int consumed = 0;
    for (int index = 0; index < lines; ++index) {
        QTextLine line = layout.createLine();
        // The layout hands out an invalid line once the text is used up, so a short text ends the
        // loop early.
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        shown.append(text.mid(line.textStart(), line.textLength()));
        // Marks how far into the text the lines reach. With 50 characters and lines of 22 and 20,
        // it ends at 42; that is below 50, so the text counts as cut.
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (consumed >= text.size()) {
        // A piece can carry the space at which it was wrapped; trimming removes it before the
        // pieces are joined.
        for (QString& line : shown) {
            line = line.trimmed();
        }
        return shown.join(QLatin1Char('\n'));
    }
    const QFontMetrics metrics(font);
    QString& last = shown.last();
    // The last piece fits the width by itself, so elidedText would leave it without a mark. Adding
    // "…" first shows that text is missing: if the result still fits it stays as it is, otherwise
    // characters give way to a new "…".
    last = metrics.elidedText(last.trimmed() + QStringLiteral("…"), Qt::ElideRight, width);
    // Covers a result that has lost its mark, for example in a very narrow width.
    if (!last.endsWith(QStringLiteral("…"))) {
        last += QStringLiteral("…");
    }
    for (QString& line : shown) {
        // The last piece was trimmed before its "…" was added, so only the earlier ones remain.
        if (&line != &shown.last()) {
            line = line.trimmed();
        }
    }
    return shown.join(QLatin1Char('\n'));
}

QColor DashboardNotificationRow::backgroundColor(bool isRead) {
    return isRead ? QColor(Qt::white) : QColor(248, 251, 255);
}

// Widgets that depend on the read state are created here once. item_ has no setter, so a row whose
// message becomes read has to be replaced by a new one. markRead_ stays null for a read item.
DashboardNotificationRow::DashboardNotificationRow(const DashboardNotificationItem& item,
                                                   QWidget* parent)
    : QWidget(parent), item_(item) {
    setFixedHeight(108);
    setObjectName(QStringLiteral("dashboard.notifications.row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    open_ = new RowOpenButton(this);
    auto* content = new QHBoxLayout(open_);
    // The right margin shrinks from 16 to 8 when the mark-read button follows, since that button
    // brings 9 of padding itself.
    content->setContentsMargins(16, 0, item.isRead ? 16 : 8, 0);
    content->setSpacing(10);
    if (!item.isRead) {
        auto* dot = new QLabel(open_);
        dot->setTextFormat(Qt::PlainText);
        dot->setObjectName(QStringLiteral("unreadDot"));
        dot->setFixedSize(7, 7);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;")
                               .arg(colorName(DashboardOverlayPalette::blue())));
        dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->addWidget(dot, 0, Qt::AlignVCenter);
    }
    content->addWidget(symbolTile("bell", 14, DashboardOverlayPalette::blue(),
                                  DashboardOverlayPalette::blueSurface(), 34, 10, open_),
                       0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addStretch();
    QLabel* title =
        label(QString::fromStdString(item.title), DashboardTypography::font(13, QFont::DemiBold),
              DashboardOverlayPalette::primary(), open_);
    texts->addWidget(title);
    message_ = new TwoLineLabel(QString::fromStdString(item.message), open_);
    // The font must be set before the fixed height below, which is computed from this label's font
    // metrics.
    message_->setFont(DashboardTypography::font(12));
    // TwoLineLabel takes its pen from the palette, so the colour goes there and not into a style
    // sheet as in label().
    QPalette messagePalette = message_->palette();
    messagePalette.setColor(QPalette::WindowText, DashboardOverlayPalette::secondary());
    message_->setPalette(messagePalette);
    message_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Titles and messages take the width the row gives them, never widen it.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Room for two lines also in a fallback font (Chinese glyphs run taller).
    message_->setFixedHeight(qCeil(2.5 * QFontMetrics(message_->font()).lineSpacing()));
    texts->addWidget(message_);
    texts->addWidget(label(QString::fromStdString(item.relativeTime), DashboardTypography::font(11),
                           DashboardOverlayPalette::tertiary(), open_));
    texts->addStretch();
    content->addLayout(texts, 1);
    open_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Stretch 1 gives the open button all the width that the mark-read button and its spacing
    // leave over.
    row->addWidget(open_, 1);
    connect(open_, &QAbstractButton::clicked, this, &DashboardNotificationRow::openRequested);

    if (!item.isRead) {
        markRead_ = new DashboardPlainButton(7, DashboardButtonHoverTone::accent, this);
        markRead_->setFixedHeight(32);
        row->addWidget(markRead_, 0, Qt::AlignVCenter);
        row->addSpacing(12);
        connect(markRead_, &QAbstractButton::clicked, this,
                &DashboardNotificationRow::markReadRequested);
    }
    // The mark-read button gets its caption nowhere else. The callback reads item_, not the
    // constructor's `item` reference, because it can run after that reference has ended.
    widgets::Localization::shared().track(this, [this] {
        open_->setAccessibleName(localized(
            "notifications.row.accessibleLabel",
            {{"title", item_.title}, {"message", item_.message}, {"time", item_.relativeTime}}));
        open_->setAccessibleDescription(localized(item_.isRead ? "notifications.row.hint.read"
                                                               : "notifications.row.hint.unread"));
        if (markRead_ != nullptr) {
            markRead_->setLabel(localized("notifications.row.markRead"),
                                DashboardTypography::font(10, QFont::Medium),
                                DashboardOverlayPalette::blue(), 9);
            markRead_->setAccessibleName(
                localized("notifications.row.markReadLabel", {{"title", item_.title}}));
        }
    });
}

void DashboardNotificationRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A pen 1 wide is centred on its path. Moving the path in by 0.5 keeps the whole border inside
    // the widget: the left edge at 0.5 covers 0 to 1.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, backgroundColor(item_.isRead));
    painter.setPen(QPen(DashboardOverlayPalette::border(), 1));
    painter.drawPath(shape);
}

DashboardNotificationLoadingView::DashboardNotificationLoadingView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard.notifications.loading"));
    widgets::Localization::shared().track(
        this, [this] { setAccessibleName(localized("notifications.loading.label")); });
}

void DashboardNotificationLoadingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal cardWidth = width() - 32;
    for (int index = 0; index < 3; ++index) {
        // Cards are 88 high with gaps of 12, so their tops lie at 18, 118 and 218.
        const QRectF card(16, 18 + index * (88 + 12), cardWidth, 88);
        painter.setBrush(DashboardOverlayPalette::subtle());
        painter.drawRoundedRect(card, 12, 12);
        const QRectF circle(card.left() + 14, card.center().y() - 17, 34, 34);
        painter.setBrush(QColor(231, 231, 231));
        painter.drawEllipse(circle);
        const qreal textLeft = circle.right() + 12;
        // The sum is the height of the three bars and the two gaps of 8, 43 in all, which centres
        // the block on the card. In the first card the centre is at 62 and the bars start at 40.5,
        // 58.5 and 75.5; the offsets 18 and 35 below follow from the same sizes and must change
        // with them.
        const qreal textTop = card.center().y() - (10 + 8 + 9 + 8 + 8) / 2.0;
        painter.setBrush(DashboardOverlayPalette::border());
        painter.drawRoundedRect(QRectF(textLeft, textTop, 138, 10), 5, 5);
        painter.setBrush(QColor(229, 229, 229));
        painter.drawRoundedRect(QRectF(textLeft, textTop + 18, card.right() - 14 - textLeft, 9),
                                4.5, 4.5);
        painter.setBrush(QColor(235, 235, 235));
        painter.drawRoundedRect(QRectF(textLeft, textTop + 35, 72, 8), 4, 4);
    }
}

// The stretches at both ends keep the block vertically centred. message_ and retry_ are created
// only when the content asks for them and otherwise stay null, which callers of their accessors
// have to expect.
DashboardNotificationMessageView::DashboardNotificationMessageView(const Content& content,
                                                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard.notifications.message"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(34, 0, 34, 0);
    layout->setSpacing(10);
    layout->addStretch();
    layout->addWidget(
        symbolTile(content.icon, 20, content.iconColor, content.iconBackground, 52, 16, this), 0,
        Qt::AlignHCenter);
    title_ = label(content.title, DashboardTypography::font(14, QFont::DemiBold),
                   DashboardOverlayPalette::primary(), this);
    title_->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_);
    if (!content.message.isEmpty()) {
        message_ = label(content.message, DashboardTypography::font(12),
                         DashboardOverlayPalette::message(), this);
        message_->setAlignment(Qt::AlignCenter);
        message_->setWordWrap(true);
        // Caps the wrapped message at two lines plus 2 spare pixels. Unlike the message of a row,
        // it gets no "…" when it is longer.
        message_->setMaximumHeight(2 * QFontMetrics(message_->font()).lineSpacing() + 2);
        layout->addWidget(message_);
    }
    if (content.offersRetry) {
        retry_ = new DashboardOverlayPrimaryButton(localized("notifications.message.reload"),
                                                   "arrow.clockwise", this);
        retry_->setFixedHeight(36);
        layout->addWidget(retry_, 0, Qt::AlignHCenter);
        connect(retry_, &QAbstractButton::clicked, this,
                &DashboardNotificationMessageView::retryRequested);
    }
    layout->addStretch();
}

}  // namespace mirel::notifications
