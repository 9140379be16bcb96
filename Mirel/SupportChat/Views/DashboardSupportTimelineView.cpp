/*
 * Shows a support conversation as one scrolling, hand-painted column. A change in the model leads
 * to modelChanged(), which rebuilds the row list if an input differs; rebuilding turns messages
 * into rows, and layOutRows() then measures them, stacks them and reuses bubble layouts whose
 * content and width are unchanged. Painting, hit testing, selection and the geometry queries work
 * from those rows, so they agree on positions once the scroll offset is subtracted. Rows are
 * replaced wholesale on a rebuild, so whatever must outlive one, such as the selection or the
 * scroll anchor, refers to a row by its item ID.
 */
#include "Mirel/SupportChat/Views/DashboardSupportTimelineView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <functional>

#include "Mirel/SupportChat/Models/DashboardSupportModel.h"
#include "Mirel/SupportChat/Views/DashboardSupportMessageViews.h"
#include "Mirel/SupportChat/Views/DashboardSupportTimelineAccessibility.h"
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

// Pixel measures shared by layOutRows() and paintRow(). Several offsets are worked out in both
// places, so a change to one of them must keep the two in step.
constexpr int kTimelineSideInset = 44;
constexpr int kTimelineVerticalInset = 24;
constexpr int kRowSpacing = 14;
// Width kept free beside a bubble, so that even a long message doesn't fill the column and its
// side still shows who wrote it.
constexpr int kSpacerMinimum = 70;
constexpr int kAvatar = 30;
constexpr int kMetadataHeight = 13;
constexpr int kStatusLineHeight = 14;
constexpr int kMaximumBubbleWidth = 620;

QString metadataDate(SupportTime time) {
    // fromMSecsSinceEpoch gives local time; anything finer than a millisecond is cut off by the
    // cast.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    // The system's locale, not the page language.
    const QLocale system = QLocale::system();
    return system.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           system.toString(local.time(), QLocale::ShortFormat);
}

// The team's avatar: the application's icon, or the product's initial on the accent.
void paintAvatar(QPainter& painter, const QRectF& rect) {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        icon.paint(&painter, rect.toRect());
        return;
    }
    QPainterPath path;
    // The corner radius and the font size follow the rectangle: a 30 pixel avatar gets a radius of
    // 8.4 and a 15 pixel-high basis for its letter.
    path.addRoundedRect(rect, rect.width() * 0.28, rect.width() * 0.28);
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, SupportChatPalette::accentBlue().lighter(125));
    gradient.setColorAt(1, SupportChatPalette::accentBlue());
    painter.fillPath(path, gradient);
    painter.setPen(Qt::white);
    painter.setFont(DashboardTypography::font(rect.height() * 0.5, QFont::DemiBold));
    painter.drawText(rect, Qt::AlignCenter, QStringLiteral("M"));
}

void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& colour) {
    painter.save();
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // The origin moves to the centre before rotating, so the arc turns about its own middle. The
    // save and restore keep this transform, the pen and the brush away from what is painted next.
    painter.translate(rect.center());
    painter.rotate(supportSpinnerAngle());
    // Arc angles are in sixteenths of a degree and negative spans run clockwise: from twelve
    // o'clock through 270 degrees, leaving a quarter open so that the turning can be seen.
    painter.drawArc(QRectF(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height()),
                    90 * 16, -270 * 16);
    painter.restore();
}

}  // namespace

// One laid-out entry of the column. `y` is a position in the whole content, while the rectangles
// count y from the row's top and x from the viewport's left edge. Scrolling therefore changes no
// row: callers shift a rectangle by `row.y - scroll`.
struct DashboardSupportTimelineView::Row {
    enum class Kind { loadEarlier, system, user, staff, outbound };
    Kind kind = Kind::user;
    std::string itemID;
    // Set for delivered messages; load-earlier and outbound rows leave it at 0 and go by itemID or
    // outboundID.
    std::int64_t messageID = 0;
    std::string outboundID;
    int y = 0;
    int height = 0;
    QString text;  // notice, metadata or status
    QString failure;
    bool failed = false;
    // Shared with the bubbles_ cache. Null for load-earlier and system rows, and for a message row
    // whose message was not found during layout, so it is tested before use.
    std::shared_ptr<DashboardSupportBubbleLayout> bubble;
    QRect bubbleRect;  // relative to the row's top-left at x = 0 of the viewport
    QRect retry;       // relative, outbound failed rows only
    QRect control;     // relative, load-earlier row only
};

DashboardSupportTimelineView::DashboardSupportTimelineView(DashboardSupportModel& model,
                                                           QWidget* parent)
    : QAbstractScrollArea(parent),
      model_(model),
      hoverFade_(new QVariantAnimation(this)),
      spinnerFrames_(new QTimer(this)) {
    // The factory has to be installed and the viewport named for accessibility queries to reach
    // the rows; the factory checks for exactly this name.
    installDashboardSupportTimelineAccessibility();
    viewport()->setObjectName(QLatin1String(kViewportObjectName));
    // Spinners turn only while a row shows one.
    spinnerFrames_->setInterval(33);
    // A tick merely asks for a repaint, about 30 times a second; the angle itself is read from
    // supportSpinnerAngle() while painting.
    connect(spinnerFrames_, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, move events would arrive only while a button is held, and neither the date
    // line nor the cursor shape would follow the pointer.
    viewport()->setMouseTracking(true);
    // Clicked into for the Copy shortcut of a selection.
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("dashboard.support.timeline"));
    verticalScrollBar()->setSingleStep(24);
    // A slim overlay-style scroller in place of the platform's stepped one.
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 56); border-radius: 3px;"
        " min-height: 32px; margin: 2px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    hoverFade_->setDuration(160);
    hoverFade_->setEasingCurve(QEasingCurve::OutCubic);
    hoverFade_->setStartValue(0.0);
    hoverFade_->setEndValue(1.0);
    // One progress value is enough because at most one message is hovered at a time.
    connect(hoverFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hoverProgress_ = value.toReal();
        viewport()->update();
    });
    connect(&model_, &DashboardSupportModel::changed, this, [this] { modelChanged(); });
    widgets::Localization::shared().track(this, [this] {
        // The highest possible revision is a marker meaning "nothing built", so that
        // modelChanged() finds a difference and rebuilds. The cached bubbles go too, because their
        // key covers content and width but not the language.
        builtRevision_ = ~std::uint64_t(0);
        bubbles_.clear();
        modelChanged();
    });
}

// Defined here because Row is complete only in this file, and destroying the rows needs the
// complete type.
DashboardSupportTimelineView::~DashboardSupportTimelineView() = default;

void DashboardSupportTimelineView::modelChanged() {
    // These five values decide whether a rebuild is due. One that affects the rows but is missing
    // here would leave old rows on screen; a notification that changes none of them costs no
    // layout.
    if (model_.timelineRevision() == builtRevision_ && model_.hasMore() == builtHasMore_ &&
        model_.isLoadingOlder() == builtLoadingOlder_ && model_.isSending() == builtSending_ &&
        viewport()->width() == builtWidth_) {
        return;
    }
    rebuild();
}

void DashboardSupportTimelineView::rebuild() {
    // Keep the first visible row where it is when rows are added above it.
    const int scroll = verticalScrollBar()->value();
    std::string anchorID;
    int anchorOffset = 0;
    if (const int index = rowAt(scroll); index >= 0) {
        anchorID = rows_[static_cast<std::size_t>(index)].itemID;
        anchorOffset = rows_[static_cast<std::size_t>(index)].y - scroll;
    }
    // Recorded before building, so these describe the model state that the new rows are made from.
    builtRevision_ = model_.timelineRevision();
    builtHasMore_ = model_.hasMore();
    builtLoadingOlder_ = model_.isLoadingOlder();
    builtSending_ = model_.isSending();
    builtWidth_ = viewport()->width();

    // From here on, pointers and references to earlier rows are dangling.
    rows_.clear();
    // The control goes in first, and loadEarlierRect() relies on finding it at the front.
    if (model_.hasMore()) {
        Row row;
        row.kind = Row::Kind::loadEarlier;
        row.itemID = "load-earlier";
        rows_.push_back(std::move(row));
    }
    const std::vector<DashboardSupportTimelineItem> items = model_.timelineItems();
    rows_.reserve(rows_.size() + items.size());
    for (const DashboardSupportTimelineItem& item : items) {
        Row row;
        row.itemID = item.id();
        // An item holds either a delivered message or an outbound one; when delivered() is null,
        // outbound() is dereferenced without a further test.
        if (const SupportMessage* message = item.delivered()) {
            row.messageID = message->id;
            switch (message->sender) {
                case SupportSender::system:
                    row.kind = Row::Kind::system;
                    row.text = message->text.empty()
                                   ? widgets::localized("supportChat.timeline.systemMessage")
                                   : QString::fromStdString(message->text);
                    break;
                case SupportSender::user:
                    row.kind = Row::Kind::user;
                    // For user and staff rows this text is the line that appears on hover. User
                    // rows add whether the message was read, staff rows show the date alone.
                    row.text = widgets::localized(
                        "supportChat.timeline.metadataWithState",
                        {{"time", metadataDate(message->createdAt)},
                         {"state", widgets::localized(message->isReadByRecipient
                                                          ? "supportChat.timeline.read"
                                                          : "supportChat.timeline.delivered")}});
                    break;
                case SupportSender::staff:
                    row.kind = Row::Kind::staff;
                    row.text = metadataDate(message->createdAt);
                    break;
            }
        } else {
            const DashboardSupportOutboundMessage& outbound = *item.outbound();
            row.kind = Row::Kind::outbound;
            row.outboundID = outbound.id;
            row.failed = outbound.state.failed;
            row.failure = widgets::localizedSentence(outbound.state.message);
            row.text = widgets::localized(row.failed ? "supportChat.timeline.failed"
                                                     : "supportChat.timeline.sending");
        }
        rows_.push_back(std::move(row));
    }
    // Must come before the scroll position is set below: a scroll bar clamps its value to its
    // range, and the new range is set at the end of the layout.
    layOutRows(viewport()->width());
    const bool spinning =
        model_.isLoadingOlder() || std::any_of(rows_.begin(), rows_.end(), [](const Row& row) {
            return row.kind == Row::Kind::outbound && !row.failed;
        });
    // Starting a running QTimer restarts its interval, so rebuilds in quick succession could hold
    // back the next frame; hence the isActive() test.
    if (spinning && !spinnerFrames_->isActive()) {
        spinnerFrames_->start();
    } else if (!spinning) {
        spinnerFrames_->stop();
    }
    // A different last item, such as a newly arrived or newly sent message, scrolls to the end and
    // takes precedence over the anchor. Older messages loaded at the top leave the last item as it
    // was, so the anchor applies.
    const std::string last = items.empty() ? std::string() : items.back().id();
    if (last != lastItemID_) {
        lastItemID_ = last;
        if (!last.empty()) {
            // After this update, as its own turn of the event loop.
            QTimer::singleShot(0, this, [this] { scrollToLatest(); });
        }
    } else if (!anchorID.empty()) {
        for (const Row& row : rows_) {
            if (row.itemID == anchorID) {
                verticalScrollBar()->setValue(row.y - anchorOffset);
                break;
            }
        }
    }
    viewport()->update();
}

void DashboardSupportTimelineView::layOutRows(int width) {
    // Mixes text, image key and one extra number into a single hash, feeding the running key back
    // in at each step so that the order of the parts counts.
    auto contentKey = [](const std::string& text, qint64 image, std::size_t extra) {
        std::size_t key = std::hash<std::string>{}(text);
        key ^= std::hash<qint64>{}(image) + 0x9e3779b97f4a7c15ULL + (key << 6) + (key >> 2);
        key ^= std::hash<std::size_t>{}(extra) + 0x9e3779b97f4a7c15ULL + (key << 6) + (key >> 2);
        return key;
    };
    // Filled with the bubbles used in this pass and then swapped in for bubbles_, which is how
    // entries of vanished rows leave the cache.
    std::unordered_map<std::string, CachedBubble> kept;
    // Reuses a layout when both the available width and the content key match, and otherwise calls
    // `make` at once, which is why the callers' lambdas may capture by reference.
    auto cachedBubble = [&](const std::string& id, int available, std::size_t key,
                            const std::function<DashboardSupportBubbleLayout()>& make) {
        auto found = bubbles_.find(id);
        std::shared_ptr<DashboardSupportBubbleLayout> layout;
        if (found != bubbles_.end() && found->second.availableWidth == available &&
            found->second.contentKey == key) {
            layout = found->second.layout;
        } else {
            layout = std::make_shared<DashboardSupportBubbleLayout>(make());
        }
        kept[id] = CachedBubble{available, key, layout};
        return layout;
    };
    // At a viewport width of 800 the column is 800 - 88 = 712. The floor of 120 keeps later
    // subtractions from starting at a tiny or negative width before the view has a real size.
    const int content = std::max(120, width - 2 * kTimelineSideInset);
    const QFontMetrics metadataMetrics(DashboardTypography::metadata());
    int y = kTimelineVerticalInset;
    for (Row& row : rows_) {
        row.y = y;
        switch (row.kind) {
            case Row::Kind::loadEarlier: {
                const QString label = widgets::localized("supportChat.timeline.loadEarlier");
                const int labelWidth = QFontMetrics(DashboardTypography::font(12, QFont::Medium))
                                           .horizontalAdvance(label) +
                                       24;
                row.height = 26;
                // Centred in the column: in one of 712, a label box of 100 starts at 44 + 306 =
                // 350 and so has 350 pixels on either side of an 800 pixel viewport.
                row.control =
                    QRect(kTimelineSideInset + (content - labelWidth) / 2, 0, labelWidth, 26);
                break;
            }
            case Row::Kind::system: {
                // The text is measured on one line first and wraps only when it exceeds the column
                // less the capsule's 24 pixels of side padding; the extra pixel keeps rounding
                // from forcing a wrap.
                const int textWidth =
                    std::min(content - 24, metadataMetrics.horizontalAdvance(row.text) + 1);
                const QRect bounds = metadataMetrics.boundingRect(QRect(0, 0, textWidth, 10000),
                                                                  Qt::TextWordWrap, row.text);
                // 12 is 6 pixels of padding above and below the text, which paintRow() takes off
                // again.
                row.height = bounds.height() + 12;
                row.bubbleRect = QRect(kTimelineSideInset + (content - textWidth - 24) / 2, 0,
                                       textWidth + 24, row.height);
                break;
            }
            case Row::Kind::user:
            case Row::Kind::staff:
            case Row::Kind::outbound: {
                const bool staff = row.kind == Row::Kind::staff;
                // With a column of 712, a user bubble may take min(620, 632) = 620; a staff bubble
                // also gives up 40 for the avatar and its gap, leaving 592.
                const int available = std::min(kMaximumBubbleWidth, content - kSpacerMinimum - 10 -
                                                                        (staff ? kAvatar + 10 : 0));
                if (row.kind == Row::Kind::outbound) {
                    const auto& outbound = model_.outboundMessages();
                    auto found = std::find_if(outbound.begin(), outbound.end(), [&](const auto& m) {
                        return m.id == row.outboundID;
                    });
                    // Leaves the switch without a new layout. A freshly built row then has height
                    // 0 and no bubble, and paintRow() passes over it.
                    if (found == outbound.end()) {
                        break;
                    }
                    // The last part is 1 or 2, so a message that goes from sending to failed, or
                    // back, gets a new bubble even though its text and image are the same.
                    const std::size_t key = contentKey(
                        found->text, found->image ? found->image->preview.image.cacheKey() : 0,
                        found->state.failed ? 1 : 2);
                    row.bubble = cachedBubble(row.itemID, available, key, [&] {
                        return DashboardSupportBubbleLayout::outbound(*found, available);
                    });
                } else {
                    // Messages are ascending by identifier.
                    const auto& messages = model_.messages();
                    auto found = std::lower_bound(
                        messages.begin(), messages.end(), row.messageID,
                        [](const SupportMessage& m, std::int64_t id) { return m.id < id; });
                    if (found == messages.end() || found->id != row.messageID) {
                        break;
                    }
                    const SupportMessage& delivered = *found;
                    std::optional<QImage> preview;
                    // The first attachment with a cached preview supplies the image; later ones
                    // are not looked at.
                    for (const SupportAttachment& attachment : delivered.attachments) {
                        auto cached = model_.attachmentPreviews().find(attachment.id);
                        if (cached != model_.attachmentPreviews().end()) {
                            preview = cached->second.image;
                            break;
                        }
                    }
                    // The preview's cache key is part of this, so the bubble is laid out again
                    // when the image arrives. The multiplication by 4 keeps the attachment count
                    // apart from the sender's value: two attachments and a sender value of 1 give
                    // 9.
                    const std::size_t key =
                        contentKey(delivered.text, preview ? preview->cacheKey() : 0,
                                   delivered.attachments.size() * 4 +
                                       static_cast<std::size_t>(delivered.sender));
                    row.bubble = cachedBubble(row.itemID, available, key, [&] {
                        return DashboardSupportBubbleLayout::delivered(delivered, preview,
                                                                       available);
                    });
                }
                const QSize bubble = row.bubble->size().toSize();
                // Staff bubbles start right of the avatar, the others end at the column's right
                // edge. With a column of 712, a 300 pixel bubble starts at 44 + 712 - 300 = 456
                // and ends at 756.
                const int x = staff ? kTimelineSideInset + kAvatar + 10
                                    : kTimelineSideInset + content - bubble.width();
                row.bubbleRect = QRect(QPoint(x, 0), bubble);
                if (row.kind == Row::Kind::outbound) {
                    int status = kStatusLineHeight;
                    if (row.failed) {
                        const QRect failure = metadataMetrics.boundingRect(
                            QRect(0, 0, available, 2 * metadataMetrics.lineSpacing()),
                            Qt::TextWordWrap, row.failure);
                        // The explanation gets at most two lines, 3 pixels below the status line.
                        // With a line spacing of 13 and two lines of text, the status part is 14 +
                        // 3 + 26 = 43, and a 40 pixel bubble makes a row of 89.
                        status += 3 + std::min(failure.height(), 2 * metadataMetrics.lineSpacing());
                        const QFont retryFont = DashboardTypography::font(10, QFont::DemiBold);
                        const int retryWidth =
                            QFontMetrics(retryFont).horizontalAdvance(
                                widgets::localized("supportChat.timeline.retry")) +
                            8;
                        // Taller than the status line by 2 pixels above and below, which centres
                        // the label on that line and gives the pointer a larger target.
                        row.retry =
                            QRect(kTimelineSideInset + content - retryWidth,
                                  bubble.height() + 6 - 2, retryWidth, kStatusLineHeight + 4);
                    }
                    row.height = bubble.height() + 6 + status;
                } else {
                    // Room for the date line is reserved even while it is hidden, so hovering
                    // doesn't move the rows below. A staff row is never shorter than its avatar.
                    row.height =
                        std::max(bubble.height() + 5 + kMetadataHeight, staff ? kAvatar : 0);
                }
                break;
            }
        }
        y += row.height + kRowSpacing;
    }
    bubbles_ = std::move(kept);
    // The loop adds a gap after the last row too, which is swapped for the bottom inset here. Rows
    // of 40 and 60 end with y at 24 + 40 + 14 + 60 + 14 = 152, so the content is 152 - 14 + 24 =
    // 162 high.
    contentHeight_ = rows_.empty() ? 0 : y - kRowSpacing + kTimelineVerticalInset;
    updateScrollRange();
}

// Content of 162 in a viewport of 100 gives a range of 0 to 62; content that fits gives 0 to 0,
// and with the as-needed policy no scroll bar.
void DashboardSupportTimelineView::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
}

void DashboardSupportTimelineView::scrollToLatest() {
    if (rows_.empty() || model_.timelineItems().empty()) {
        return;
    }
    const Row& last = rows_.back();
    // Aligns the end of the content, bottom inset included, with the viewport's lower edge. When
    // the content is shorter than the viewport the result is negative and the scroll bar clamps it
    // to 0.
    verticalScrollBar()->setValue(last.y + last.height + kTimelineVerticalInset -
                                  viewport()->height());
}

// Finds the first row whose lower edge lies below `contentY`. A point in the gap above a row, or
// in the top inset, therefore yields that next row, and callers that need a real hit test a
// rectangle as well. Gives -1 below the last row or without rows. The binary search depends on the
// lower edges ascending, as layOutRows() stacks them.
int DashboardSupportTimelineView::rowAt(int contentY) const {
    auto found = std::upper_bound(rows_.begin(), rows_.end(), contentY,
                                  [](int y, const Row& row) { return y < row.y + row.height; });
    if (found == rows_.end()) {
        return -1;
    }
    return static_cast<int>(found - rows_.begin());
}

void DashboardSupportTimelineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Read before the layout below changes the range; afterwards a view that was at its end could
    // no longer be told apart. Also true when everything fits, as 0 >= 0.
    const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    if (viewport()->width() != builtWidth_) {
        // Only a new width affects wrapping. Storing it here keeps the next modelChanged() from
        // rebuilding for a width that is already laid out.
        builtWidth_ = viewport()->width();
        layOutRows(builtWidth_);
    } else {
        updateScrollRange();
    }
    if (atEnd) {
        scrollToLatest();
    }
}

// Catches up with the model, then scrolls in a later turn of the event loop, once the layout work
// of showing has been done.
void DashboardSupportTimelineView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    modelChanged();
    QTimer::singleShot(0, this, [this] { scrollToLatest(); });
}

void DashboardSupportTimelineView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int scroll = verticalScrollBar()->value();
    const QRect area = event->rect();
    // Painting starts at the first row reaching into the exposed area and stops at the first one
    // below it, so the cost depends on what is exposed and not on the length of the conversation.
    int index = rowAt(area.top() + scroll);
    if (index < 0) {
        return;
    }
    for (auto i = static_cast<std::size_t>(index); i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        const int top = row.y - scroll;
        if (top > area.bottom()) {
            break;
        }
        paintRow(painter, row, top);
    }
}

void DashboardSupportTimelineView::paintRow(QPainter& painter, const Row& row, int top) const {
    // Message rows without a bubble could not be dereferenced below; the other two kinds never
    // have one.
    if (!row.bubble && (row.kind == Row::Kind::user || row.kind == Row::Kind::staff ||
                        row.kind == Row::Kind::outbound)) {
        return;
    }
    const QFont metadataFont = DashboardTypography::metadata();
    switch (row.kind) {
        case Row::Kind::loadEarlier: {
            const QRect control = row.control.translated(0, top);
            // The spinner takes the label's place inside the same rectangle, so the rows don't
            // move when loading starts or ends.
            if (model_.isLoadingOlder()) {
                paintSpinner(painter, QRectF(control.center() - QPointF(6, 6), QSizeF(12, 12)),
                             Palette::dashboardTextTertiary());
            } else {
                painter.setPen(Palette::dashboardBlue());
                painter.setFont(DashboardTypography::font(12, QFont::Medium));
                painter.drawText(control, Qt::AlignCenter,
                                 widgets::localized("supportChat.timeline.loadEarlier"));
            }
            return;
        }
        case Row::Kind::system: {
            const QRect capsule = row.bubbleRect.translated(0, top);
            QPainterPath path;
            // A radius of half the height turns the rectangle into a capsule.
            path.addRoundedRect(capsule, capsule.height() / 2.0, capsule.height() / 2.0);
            painter.fillPath(path, QColor(0, 0, 0, 10));
            painter.setPen(Palette::messageText(widgets::Appearance::light));
            painter.setFont(metadataFont);
            painter.drawText(capsule.adjusted(12, 6, -12, -6), Qt::AlignCenter | Qt::TextWordWrap,
                             row.text);
            return;
        }
        case Row::Kind::user:
        case Row::Kind::staff: {
            const QRect bubble = row.bubbleRect.translated(0, top);
            if (row.kind == Row::Kind::staff) {
                paintAvatar(painter, QRectF(kTimelineSideInset, top, kAvatar, kAvatar));
            }
            row.bubble->paint(painter, bubble.topLeft(), selectionRange(row));
            // The date line shows only while the pointer is over the row.
            if (hoveredMessageID_ == row.messageID) {
                painter.save();
                painter.setOpacity(hoverProgress_);
                painter.setPen(Palette::dashboardTextTertiary());
                painter.setFont(metadataFont);
                // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1
                // before the 5 pixel gap. The line slides down by up to 2 pixels as it fades in:
                // at progress 0 it sits 2 higher, at 0.4 the cut-off 1.2 makes it 1, at 1 it is in
                // place.
                const int lineTop =
                    bubble.bottom() + 1 + 5 - static_cast<int>(2 * (1 - hoverProgress_));
                const QRect line(kTimelineSideInset, lineTop,
                                 viewport()->width() - 2 * kTimelineSideInset, kMetadataHeight);
                const int alignment = row.kind == Row::Kind::user ? Qt::AlignRight : Qt::AlignLeft;
                painter.drawText(
                    row.kind == Row::Kind::user ? line : line.adjusted(kAvatar + 10, 0, 0, 0),
                    alignment | Qt::AlignVCenter, row.text);
                painter.restore();
            }
            return;
        }
        case Row::Kind::outbound: {
            const QRect bubble = row.bubbleRect.translated(0, top);
            row.bubble->paint(painter, bubble.topLeft(), selectionRange(row));
            const int right = viewport()->width() - kTimelineSideInset;
            // Must match the gap of 6 in layOutRows(): a bubble 40 high at 100 has its bottom at
            // 139, so the status starts at 146.
            const int statusTop = bubble.bottom() + 1 + 6;
            painter.setFont(metadataFont);
            const QFontMetrics metrics(metadataFont);
            if (!row.failed) {
                const int textWidth = metrics.horizontalAdvance(row.text);
                // Laid out from the right: with the edge at 756 and a text 60 wide, the spinner
                // starts at 681, is 10 wide, and after a gap of 5 the text runs from 696 to 756.
                const int left = right - textWidth - 5 - 10;
                paintSpinner(painter, QRectF(left, statusTop + 2, 10, 10),
                             Palette::dashboardTextTertiary());
                painter.setPen(Palette::messageText(widgets::Appearance::light));
                painter.drawText(QRect(left + 15, statusTop, textWidth + 1, kStatusLineHeight),
                                 Qt::AlignVCenter, row.text);
                return;
            }
            const QColor red = SupportChatPalette::withAlpha(SupportChatPalette::failureRed(), 0.9);
            const QRect retry = row.retry.translated(0, top);
            // Dimmed while a message is being sent, matching mousePressEvent(), which ignores the
            // retry during that time.
            painter.setPen(model_.isSending() ? SupportChatPalette::withAlpha(red, 0.4) : red);
            painter.setFont(DashboardTypography::font(10, QFont::DemiBold));
            painter.drawText(retry, Qt::AlignCenter,
                             widgets::localized("supportChat.timeline.retry"));
            painter.setFont(metadataFont);
            // The failure's words in the readable red; the symbol and the retry keep the bright
            // one.
            painter.setPen(Palette::failureText(widgets::Appearance::light));
            const int labelWidth = metrics.horizontalAdvance(row.text);
            // Label and symbol are placed leftwards from the retry: with the retry at 720 and a
            // label 60 wide, the label starts at 653 and the symbol at 639.
            const int labelLeft = retry.left() - 7 - labelWidth;
            painter.drawText(QRect(labelLeft, statusTop, labelWidth + 1, kStatusLineHeight),
                             Qt::AlignVCenter, row.text);
            widgets::Icons::icon("exclamationmark.circle.fill", red)
                .paint(&painter, QRect(labelLeft - 14, statusTop + 1, 12, 12));
            // The explanation may be up to 200 pixels wider than its bubble but not wider than the
            // column, and it stays aligned with the right edge.
            const int width = std::min(row.bubbleRect.width() + 200, right - kTimelineSideInset);
            painter.drawText(QRect(right - width, statusTop + kStatusLineHeight + 3, width,
                                   2 * metrics.lineSpacing()),
                             Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, row.failure);
            return;
        }
    }
}

// Moving within the same message changes nothing, so the fade isn't restarted with every mouse
// move. A new message fades in from 0; with reduced motion the line is shown at full strength at
// once.
void DashboardSupportTimelineView::setHovered(std::optional<std::int64_t> id) {
    if (id == hoveredMessageID_) {
        return;
    }
    hoveredMessageID_ = id;
    if (id && !widgets::Motion::isReduced()) {
        hoverFade_->stop();
        hoverFade_->start();
    } else {
        hoverProgress_ = 1;
    }
    viewport()->update();
}

void DashboardSupportTimelineView::mouseMoveEvent(QMouseEvent* event) {
    // During a drag the selection stays in the row where it began, whichever row the pointer is
    // over, and hover and cursor are left alone. If that row has gone, the move has no effect.
    if (isSelecting_ && selection_ && event->buttons().testFlag(Qt::LeftButton)) {
        if (const Row* row = findRow(selection_->itemID)) {
            const int position = textPositionAt(*row, event->position().toPoint());
            if (position != selection_->position) {
                selection_->position = position;
                viewport()->update();
            }
        }
        return;
    }
    const int index = rowAt(event->position().toPoint().y() + verticalScrollBar()->value());
    std::optional<std::int64_t> hovered;
    bool overControl = false;
    bool overText = false;
    if (index >= 0) {
        const Row& row = rows_[static_cast<std::size_t>(index)];
        if (row.kind == Row::Kind::user || row.kind == Row::Kind::staff) {
            hovered = row.messageID;
        }
        // Turns the pointer position into the row's own coordinates: with the pointer at y 50, the
        // scroll at 100 and the row at 130, the row's top is at 30 and the local y is 20.
        const QPoint local =
            event->position().toPoint() - QPoint(0, row.y - verticalScrollBar()->value());
        // The hand appears under the same conditions in which mousePressEvent() acts, so the two
        // tests should be changed together.
        overControl = (row.kind == Row::Kind::loadEarlier && row.control.contains(local) &&
                       !model_.isLoadingOlder()) ||
                      (row.failed && row.retry.contains(local) && !model_.isSending());
        overText = row.bubble &&
                   row.bubble->textRect().translated(row.bubbleRect.topLeft()).contains(local);
    }
    viewport()->setCursor(overControl ? Qt::PointingHandCursor
                          : overText  ? Qt::IBeamCursor
                                      : Qt::ArrowCursor);
    setHovered(hovered);
}

void DashboardSupportTimelineView::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QAbstractScrollArea::leaveEvent(event);
}

void DashboardSupportTimelineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return QAbstractScrollArea::mousePressEvent(event);
    }
    const int index = rowAt(event->position().toPoint().y() + verticalScrollBar()->value());
    if (index < 0) {
        return;
    }
    const Row& row = rows_[static_cast<std::size_t>(index)];
    const QPoint local =
        event->position().toPoint() - QPoint(0, row.y - verticalScrollBar()->value());
    // A press on a bubble's text starts a selection there; any other press clears it.
    if (selection_) {
        selection_.reset();
        viewport()->update();
    }
    if (row.bubble && row.bubble->textRect().translated(row.bubbleRect.topLeft()).contains(local)) {
        const int position = textPositionAt(row, event->position().toPoint());
        // Anchor and position start out equal, so a click without a drag selects no characters and
        // there is nothing to copy.
        selection_ = TextSelection{row.itemID, position, position};
        isSelecting_ = true;
        // Key presses go to the widget with focus, so the Copy shortcut needs it here.
        setFocus(Qt::MouseFocusReason);
        return;
    }
    if (row.kind == Row::Kind::loadEarlier && row.control.contains(local) &&
        !model_.isLoadingOlder()) {
        model_.loadOlder();
    } else if (row.failed && row.retry.contains(local) && !model_.isSending()) {
        // Copied out first: if the model reports a change during the call, the rows are rebuilt
        // and `row`, with the ID inside it, is destroyed.
        const std::string id = row.outboundID;
        model_.retryOutbound(id);
    }
}

void DashboardSupportTimelineView::mouseReleaseEvent(QMouseEvent* event) {
    // Ends the drag but keeps the selection for copying.
    isSelecting_ = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void DashboardSupportTimelineView::keyPressEvent(QKeyEvent* event) {
    // Without selected text the key goes on to the base class, and the clipboard keeps what it
    // holds.
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        QApplication::clipboard()->setText(selectedText());
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// The pointer is good until the next rebuild, so callers use it at once and store the item ID
// instead.
const DashboardSupportTimelineView::Row* DashboardSupportTimelineView::findRow(
    const std::string& itemID) const {
    for (const Row& row : rows_) {
        if (row.itemID == itemID) {
            return &row;
        }
    }
    return nullptr;
}

int DashboardSupportTimelineView::textPositionAt(const Row& row, QPoint point) const {
    if (!row.bubble) {
        return 0;
    }
    // `point` is in viewport coordinates, while the bubble expects a point measured from its own
    // top-left corner.
    const QPoint bubbleOrigin =
        row.bubbleRect.topLeft() + QPoint(0, row.y - verticalScrollBar()->value());
    return row.bubble->textPositionAt(QPointF(point - bubbleOrigin));
}

std::optional<std::pair<int, int>> DashboardSupportTimelineView::selectionRange(
    const Row& row) const {
    if (!selection_ || selection_->itemID != row.itemID || !row.bubble) {
        return std::nullopt;
    }
    // Kept within the text, which a rebuilt row may have changed.
    const int length = static_cast<int>(row.bubble->text().size());
    // Dragging backwards puts the position before the anchor, so the two are ordered here. Anchor
    // 8, position 3 and a text now 5 long give 3 to 5.
    const int first = std::clamp(std::min(selection_->anchor, selection_->position), 0, length);
    const int last = std::clamp(std::max(selection_->anchor, selection_->position), 0, length);
    return std::pair{first, last};
}

QString DashboardSupportTimelineView::selectedText() const {
    if (!selection_) {
        return {};
    }
    const Row* row = findRow(selection_->itemID);
    if (row == nullptr) {
        return {};
    }
    const auto range = selectionRange(*row);
    // The end is exclusive: a range of 3 to 5 takes two characters, starting at index 3.
    return range ? row->bubble->text().mid(range->first, range->second - range->first) : QString();
}

// In viewport coordinates, so the result is out of date after scrolling. An unknown ID gives an
// empty rectangle.
QRect DashboardSupportTimelineView::bubbleRect(const std::string& itemID) const {
    const Row* row = findRow(itemID);
    return row != nullptr ? row->bubbleRect.translated(0, row->y - verticalScrollBar()->value())
                          : QRect();
}

QRect DashboardSupportTimelineView::bubbleTextRect(const std::string& itemID) const {
    const Row* row = findRow(itemID);
    if (row == nullptr || !row->bubble) {
        return {};
    }
    // toAlignedRect() rounds outwards, so no fraction of the text area is cut off.
    return row->bubble->textRect().translated(bubbleRect(itemID).topLeft()).toAlignedRect();
}

// Returns copies, which stay readable after a rebuild though their rectangles then no longer
// apply. Rows scrolled out of view are included, with rectangles outside the viewport.
std::vector<DashboardSupportTimelineView::AccessibleItem>
DashboardSupportTimelineView::accessibleItems() const {
    std::vector<AccessibleItem> items;
    const int scroll = verticalScrollBar()->value();
    for (const Row& row : rows_) {
        if (row.kind == Row::Kind::loadEarlier) {
            continue;  // a control of its own, not text
        }
        AccessibleItem item{row.itemID,
                            row.bubble ? row.bubble->text() : row.text,
                            QRect(0, row.y - scroll, viewport()->width(), row.height),
                            {}};
        if (row.bubble) {
            const QPoint origin = row.bubbleRect.topLeft() + QPoint(0, row.y - scroll);
            for (const auto& [name, rect] : row.bubble->attachmentSummaries()) {
                item.attachments.emplace_back(name, rect.translated(origin).toAlignedRect());
            }
            // A message with attachments and no text would have an empty name, so the first
            // attachment's summary stands in for it.
            if (item.name.isEmpty() && !item.attachments.empty()) {
                item.name = item.attachments.front().first;
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

void DashboardSupportTimelineView::contextMenuEvent(QContextMenuEvent* event) {
    const int index = rowAt(event->pos().y() + verticalScrollBar()->value());
    if (index < 0) {
        return;
    }
    const Row& row = rows_[static_cast<std::size_t>(index)];
    // The selection when this bubble holds one, else the bubble's whole text.
    const QString selected =
        selection_ && selection_->itemID == row.itemID ? selectedText() : QString();
    const QString text =
        !selected.isEmpty() ? selected : (row.bubble ? row.bubble->text() : row.text);
    if (text.isEmpty() || row.kind == Row::Kind::loadEarlier) {
        return;
    }
    // Shown without a nested event loop: the rows may be rebuilt while it shows (a message
    // arriving); it copies the text it was opened on and deletes itself once closed.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The text is captured by value, so the action needs neither the row nor the selection, both
    // of which may have changed by the time it is chosen.
    menu->addAction(widgets::localized("supportChat.timeline.copy"),
                    [text] { QApplication::clipboard()->setText(text); });
    menu->popup(event->globalPos());
}

// In display order, with the load-earlier control included when it is shown.
std::vector<std::string> DashboardSupportTimelineView::rowIDs() const {
    std::vector<std::string> ids;
    for (const Row& row : rows_) {
        ids.push_back(row.itemID);
    }
    return ids;
}

// Spans the full width of the viewport, unlike bubbleRect(), and includes the space for a date or
// status line.
QRect DashboardSupportTimelineView::rowRect(const std::string& itemID) const {
    for (const Row& row : rows_) {
        if (row.itemID == itemID) {
            return QRect(0, row.y - verticalScrollBar()->value(), viewport()->width(), row.height);
        }
    }
    return {};
}

std::optional<QRect> DashboardSupportTimelineView::loadEarlierRect() const {
    // Testing the first row is enough, since rebuild() puts the control nowhere else.
    if (!rows_.empty() && rows_.front().kind == Row::Kind::loadEarlier) {
        return rows_.front().control.translated(0, rows_.front().y - verticalScrollBar()->value());
    }
    return std::nullopt;
}

std::optional<QRect> DashboardSupportTimelineView::retryRect(const std::string& outboundID) const {
    for (const Row& row : rows_) {
        // Rows other than outbound ones are never marked as failed, so their empty outboundID
        // can't match here.
        if (row.outboundID == outboundID && row.failed) {
            return row.retry.translated(0, row.y - verticalScrollBar()->value());
        }
    }
    return std::nullopt;
}

// What the text means depends on the row: the hover line of a delivered message, the words of a
// notice, or the sending status. It is empty for the load-earlier row and for an unknown ID.
QString DashboardSupportTimelineView::metadataText(const std::string& itemID) const {
    for (const Row& row : rows_) {
        if (row.itemID == itemID) {
            return row.text;
        }
    }
    return {};
}

}  // namespace mirel::supportchat
