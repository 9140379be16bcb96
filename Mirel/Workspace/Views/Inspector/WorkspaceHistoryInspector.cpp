/*
 * Draws the list of undo steps under the Undo and Redo buttons and keeps it in step with a
 * configuration. setConfiguration stores the new configuration and runs rebuild, which matches
 * entries to existing rows by id, creates or drops the rest and decides what is enabled. A click
 * calls a callback out of the stored configuration, and that callback may lead straight back into
 * setConfiguration, so the handlers copy what they use and dropped rows are deleted late. A row
 * takes both its height and its painting from layoutFor, so the two agree as long as they use the
 * same fonts.
 */
#include "Mirel/Workspace/Views/Inspector/WorkspaceHistoryInspector.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorHoverSurface.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"

namespace mirel::workspace {

namespace {

using widgets::Palette;
using widgets::Typography;

// layoutFor measures with these values and paintEvent places with them, so a change here moves
// both together.
constexpr int kRowHorizontalPadding = 12;
constexpr int kRowVerticalPadding = 8;
constexpr int kRowMinimumHeight = 52;
constexpr int kRowSpacing = 12;
constexpr int kRowMinimumGap = 8;
constexpr int kIconFrame = 20;
constexpr int kTextSpacing = 4;
constexpr int kMaximumLines = 2;
constexpr int kButtonMinimumHeight = 40;
constexpr int kButtonPadding = 12;
constexpr int kButtonSymbolSize = 14;
constexpr qreal kEmptyStateOpacity = 0.58;

// The weight affects the width of the text, so measuring and painting must pass the same
// isCurrent; a title that fits one line in medium may need two in demi-bold.
QFont titleFont(bool isCurrent) {
    return Typography::font(12, isCurrent ? QFont::DemiBold : QFont::Medium);
}

QFont captionFont() {
    return Typography::font(widgets::TextStyle::caption2);
}

// `text` wrapped into at most `maximumLines` lines of `width`, the last one elided when cut.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maximumLines) {
    QStringList lines;
    // The width can be zero or negative, because layoutFor subtracts the fixed parts from whatever
    // width the row has. Such a row gets no text lines at all.
    if (text.isEmpty() || width <= 0) {
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    // A word longer than the whole line is broken inside the word, where wrapping at word
    // boundaries alone would let it run past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        // An invalid line means the text is used up before the limit was reached. Both ways out of
        // the loop arrive at endLayout, which has to close beginLayout.
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // The last permitted line gets all the remaining text, not just its own share, so the
        // ellipsis appears exactly when something does not fit. With a limit of 2, the first line
        // is kept as wrapped and the second, reached when one line is stored, takes the rest.
        // simplified() turns line breaks and runs of blanks into single spaces, since the rest is
        // drawn as one line.
        if (lines.size() == maximumLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines.append(QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        // The blank at which the line was wrapped still belongs to it and is trimmed off.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// The empty state's rounded card of the control colour.
class EmptyStateCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills only the background; the labels are child widgets and paint themselves on top
    // afterwards.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, widgets::withOpacity(Palette::control(), kEmptyStateOpacity));
    }
};

// Changes a copy of the label's palette and sets it back, so the other colour roles stay as they
// were. WindowText is the role a QLabel draws plain text with. The colour is returned unchanged.
QColor textColour(QWidget* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return colour;
}

}  // namespace

// The measurements of a row for one given width. heightForWidth takes the height from it,
// titleLines the title and paintEvent the rest, and no copy is kept, so nothing has to be
// invalidated when the entry or the width changes.
struct WorkspaceHistoryEntryRow::Layout {
    QStringList title;
    QStringList detail;
    int textWidth = 0;
    int trailingWidth = 0;
    int contentHeight = kIconFrame;
    int height = kRowMinimumHeight;
};

WorkspaceHistoryEntryRow::WorkspaceHistoryEntryRow(WorkspaceHistoryPanelEntry entry, bool isCurrent,
                                                   bool isRedoable, QWidget* parent)
    : QAbstractButton(parent),
      entry_(std::move(entry)),
      isCurrent_(isCurrent),
      isRedoable_(isRedoable) {
    setObjectName(QStringLiteral("workspace.history.entry"));
    setCursor(Qt::PointingHandCursor);
    // The preferred height policy lets a layout make the row taller than its hint; paintEvent then
    // centres the content in the extra height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    widgets::markAccessibleListItem(this);
    hover_ = new widgets::WorkspaceInspectorHoverState(this);
    updateAccessibleTexts();
}

void WorkspaceHistoryEntryRow::setState(WorkspaceHistoryPanelEntry entry, bool isCurrent,
                                        bool isRedoable) {
    // Has to be worked out before the members are overwritten. Title and detail change the
    // wrapping, isCurrent the weight of the title and isRedoable the trailing column, so each can
    // change the row's height and the parent layout must ask again. A change of kind alone only
    // alters the icon, which update() covers.
    const bool resized = entry.title != entry_.title || entry.detail != entry_.detail ||
                         isCurrent != isCurrent_ || isRedoable != isRedoable_;
    entry_ = std::move(entry);
    isCurrent_ = isCurrent;
    isRedoable_ = isRedoable;
    updateAccessibleTexts();
    if (resized) {
        updateGeometry();
    }
    update();
}

// Depends on the entry and both flags, so it has to run again whenever one of them is replaced.
// For a redoable entry the tag takes the place of the time in the description, although the
// painted row shows both.
void WorkspaceHistoryEntryRow::updateAccessibleTexts() {
    widgets::setAccessibleSelected(this, isCurrent_);
    setAccessibleName(entry_.title);
    setAccessibleDescription(isRedoable_ ? widgets::localized("workspace.history.redoable")
                                         : timeText());
}

// Wraps for the width the row has at this moment, so the answer can change after a resize.
QStringList WorkspaceHistoryEntryRow::titleLines() const {
    return layoutFor(width()).title;
}

QColor WorkspaceHistoryEntryRow::titleColor() const {
    return isRedoable_ ? Palette::textSecondary() : Palette::textPrimary();
}

QColor WorkspaceHistoryEntryRow::iconColor() const {
    return isCurrent_ ? Palette::workspaceAccent() : Palette::textSecondary();
}

QString WorkspaceHistoryEntryRow::timeText() const {
    // The count is read as milliseconds since the Unix epoch, so the timestamp's clock has to
    // count from there too. The cast is needed because the clock's own unit may be finer. The date
    // is dropped: entries made at 14:05 on two different days show the same text.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(entry_.timestamp.time_since_epoch())
            .count();
    const QTime time = QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime().time();
    return QLocale().toString(time, QLocale::ShortFormat);
}

// The order matters here: the trailing column is measured first, the text gets the width that is
// left, and only the wrapped lines give the height.
WorkspaceHistoryEntryRow::Layout WorkspaceHistoryEntryRow::layoutFor(int width) const {
    Layout layout;
    const QFontMetrics caption(captionFont());
    layout.trailingWidth = caption.horizontalAdvance(timeText());
    // The time and the tag stand below each other in one column, which is as wide as the wider of
    // the two.
    if (isRedoable_) {
        layout.trailingWidth =
            std::max(layout.trailingWidth,
                     caption.horizontalAdvance(widgets::localized("workspace.history.redoable")));
    }
    // The fixed parts take 2 * 12 + 20 + 12 + 8 = 64. A row 300 wide with a trailing column of 50
    // therefore has 186 left for title and detail.
    layout.textWidth = width - 2 * kRowHorizontalPadding - kIconFrame - kRowSpacing -
                       kRowMinimumGap - layout.trailingWidth;
    layout.title =
        wrappedLines(entry_.title, titleFont(isCurrent_), layout.textWidth, kMaximumLines);
    if (entry_.detail && !entry_.detail->isEmpty()) {
        layout.detail =
            wrappedLines(*entry_.detail, Typography::metadata(), layout.textWidth, kMaximumLines);
    }
    // An empty title yields no lines and so no height. The gap before the detail is added only
    // when there are detail lines, just as paintEvent skips it.
    int textHeight =
        static_cast<int>(layout.title.size()) * QFontMetrics(titleFont(isCurrent_)).lineSpacing();
    if (!layout.detail.isEmpty()) {
        textHeight += kTextSpacing + static_cast<int>(layout.detail.size()) *
                                         QFontMetrics(Typography::metadata()).lineSpacing();
    }
    // With a caption line spacing of 13 this is 13 for the time alone, or 2 * 13 + 4 = 30 with the
    // tag below it.
    const int trailingHeight =
        caption.lineSpacing() * (isRedoable_ ? 2 : 1) + (isRedoable_ ? kTextSpacing : 0);
    layout.contentHeight = std::max({kIconFrame, textHeight, trailingHeight});
    // A content height of 20 gives 16 + 20 = 36, which is raised to 52; one of 50 gives 66. The
    // minimum stops mattering once the content is taller than 36.
    layout.height = std::max(kRowMinimumHeight, 2 * kRowVerticalPadding + layout.contentHeight);
    return layout;
}

int WorkspaceHistoryEntryRow::heightForWidth(int width) const {
    return layoutFor(width).height;
}

QSize WorkspaceHistoryEntryRow::sizeHint() const {
    // The height depends on the width, so a hint needs some width to start from. The floor of 240
    // keeps a row that is still very narrow from wrapping its text into a needlessly tall hint.
    const int width = std::max(this->width(), 240);
    return {width, heightForWidth(width)};
}

QSize WorkspaceHistoryEntryRow::minimumSizeHint() const {
    // A minimum width of zero lets the list become narrower than the text, which is then wrapped
    // and cut instead of widening the panel.
    return {0, kRowMinimumHeight};
}

void WorkspaceHistoryEntryRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled row passes no hover progress. The current row is disabled by rebuild and still
    // stands out, because isCurrent_ is handed over separately.
    widgets::WorkspaceInspectorHoverSurface::paint(painter, QRectF(rect()), isCurrent_,
                                                   isEnabled() ? hover_->progress() : 0);
    const Layout layout = layoutFor(width());
    // The content keeps its top alignment within itself and is centred in a row taller than it.
    const int top = std::max(kRowVerticalPadding, (height() - layout.contentHeight) / 2);

    // Entry icon: a flag for the baseline, a dot for a change, in a 20-point frame.
    const bool isBaseline = entry_.kind == WorkspaceHistoryPanelEntry::Kind::baseline;
    const int symbolSize = isBaseline ? 12 : 7;
    const QRect iconFrame(kRowHorizontalPadding, top, kIconFrame, kIconFrame);
    // QRect::center() rounds down for an even size: the frame from 12 to 31 has its centre at 21,
    // so the added 1 is needed to centre the symbol. A size of 12 then starts at 16 and leaves 4
    // on both sides; a size of 7 starts at 19 and leaves 7 and 6.
    const QRect symbol(iconFrame.center().x() - symbolSize / 2 + 1,
                       iconFrame.center().y() - symbolSize / 2 + 1, symbolSize, symbolSize);
    widgets::Icons::icon(isBaseline ? "flag.checkered" : "circle.fill", iconColor())
        .paint(&painter, symbol);

    // QRect::right() is the last pixel inside the frame, 31 here, hence the added 1; the text
    // starts at 31 + 1 + 12 = 44.
    int x = iconFrame.right() + 1 + kRowSpacing;
    int y = top;
    painter.setFont(titleFont(isCurrent_));
    painter.setPen(titleColor());
    const int titleLine = painter.fontMetrics().lineSpacing();
    for (const QString& line : layout.title) {
        painter.drawText(QRect(x, y, layout.textWidth, titleLine), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += titleLine;
    }
    if (!layout.detail.isEmpty()) {
        y += kTextSpacing;
        painter.setFont(Typography::metadata());
        painter.setPen(Palette::textSecondary());
        const int detailLine = painter.fontMetrics().lineSpacing();
        for (const QString& line : layout.detail) {
            painter.drawText(QRect(x, y, layout.textWidth, detailLine),
                             Qt::AlignLeft | Qt::AlignVCenter, line);
            y += detailLine;
        }
    }

    painter.setFont(captionFont());
    const int captionLine = painter.fontMetrics().lineSpacing();
    // The text column ends kRowMinimumGap to the left of this position, because layoutFor took
    // that gap off the text width.
    const int trailingX = width() - kRowHorizontalPadding - layout.trailingWidth;
    painter.setPen(Palette::textSecondary());
    painter.drawText(QRect(trailingX, top, layout.trailingWidth, captionLine),
                     Qt::AlignRight | Qt::AlignVCenter, timeText());
    if (isRedoable_) {
        painter.setPen(Palette::workspaceAccent());
        painter.drawText(
            QRect(trailingX, top + captionLine + kTextSpacing, layout.trailingWidth, captionLine),
            Qt::AlignRight | Qt::AlignVCenter, widgets::localized("workspace.history.redoable"));
    }
}

WorkspaceHistoryActionButton::WorkspaceHistoryActionButton(std::string titleKey,
                                                           std::string symbolName,
                                                           QString shortcutText, QWidget* parent)
    : QAbstractButton(parent),
      titleKey_(std::move(titleKey)),
      symbolName_(std::move(symbolName)),
      shortcutText_(std::move(shortcutText)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hover_ = new widgets::WorkspaceInspectorHoverState(this);
    // The key is kept, not the text, so the title can be looked up again. A new title changes
    // sizeHint, so the layout is told as well as the painter.
    widgets::Localization::shared().track(this, [this] {
        setText(widgets::localized(titleKey_));
        setAccessibleName(text());
        updateGeometry();
        update();
    });
}

// Adds up the same pieces and fonts that paintEvent lays out from left to right, and the two must
// be changed together. At exactly this width the shortcut's rectangle is as wide as its text.
QSize WorkspaceHistoryActionButton::sizeHint() const {
    const int titleWidth =
        QFontMetrics(Typography::font(12, QFont::Medium)).horizontalAdvance(text());
    const int shortcutWidth =
        QFontMetrics(Typography::font(10, QFont::DemiBold)).horizontalAdvance(shortcutText_);
    return {2 * kButtonPadding + kButtonSymbolSize + 8 + titleWidth + 4 + shortcutWidth,
            kButtonMinimumHeight};
}

void WorkspaceHistoryActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    widgets::WorkspaceInspectorHoverSurface::paint(painter, QRectF(rect()), false,
                                                   isEnabled() ? hover_->progress() : 0);
    const QColor foreground = isEnabled() ? Palette::textPrimary() : Palette::textDisabled();
    // The pieces are placed one after another: the symbol from 12 to 26, the title from 34, and
    // the shortcut 4 after the title's measured end. In a button wider than its hint the spare
    // room stays on the right.
    int x = kButtonPadding;
    const QRect symbol(x, (height() - kButtonSymbolSize) / 2, kButtonSymbolSize, kButtonSymbolSize);
    widgets::Icons::icon(symbolName_, foreground).paint(&painter, symbol);
    x += kButtonSymbolSize + 8;

    const QFont titleFont = Typography::font(12, QFont::Medium);
    painter.setFont(titleFont);
    painter.setPen(foreground);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(text());
    painter.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    x += titleWidth + 4;
    painter.setFont(Typography::font(10, QFont::DemiBold));
    painter.setPen(isEnabled() ? Palette::textSecondary() : Palette::textDisabled());
    painter.drawText(QRect(x, 0, width() - x - kButtonPadding, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shortcutText_);
}

WorkspaceHistoryInspector::WorkspaceHistoryInspector(bool showsHeader, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("workspace.history"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);

    if (showsHeader) {
        header_ = new widgets::WorkspaceInspectorTitleDescription(
            "workspace.history.title", "workspace.history.help", "clock.arrow.circlepath",
            Typography::inspectorPanelTitle(), Palette::textPrimary(), this);
        layout->addWidget(header_);
    }

    auto* controls = new QHBoxLayout();
    controls->setSpacing(12);
    undo_ = new WorkspaceHistoryActionButton(
        "workspace.history.undo", "arrow.uturn.backward",
        QKeySequence(Qt::CTRL | Qt::Key_Z).toString(QKeySequence::NativeText), this);
    undo_->setObjectName(QStringLiteral("workspace.history.undo"));
    redo_ = new WorkspaceHistoryActionButton(
        "workspace.history.redo", "arrow.uturn.forward",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z).toString(QKeySequence::NativeText), this);
    redo_->setObjectName(QStringLiteral("workspace.history.redo"));
    controls->addWidget(undo_);
    controls->addWidget(redo_);
    layout->addLayout(controls);
    // The actions may hand over a new configuration, which replaces the one being called.
    connect(undo_, &QAbstractButton::clicked, this, [this] {
        // Read at the time of the click, so this one connection serves whichever configuration is
        // set by then. An empty callback makes the click do nothing.
        if (const auto undo = configuration_.onUndo) {
            undo();
        }
    });
    connect(redo_, &QAbstractButton::clicked, this, [this] {
        if (const auto redo = configuration_.onRedo) {
            redo();
        }
    });

    emptyState_ = new EmptyStateCard(this);
    emptyState_->setObjectName(QStringLiteral("workspace.history.empty"));
    auto* emptyLayout = new QVBoxLayout(emptyState_);
    emptyLayout->setContentsMargins(16, 16, 16, 16);
    emptyLayout->setSpacing(4);
    auto* emptyTitleRow = new QHBoxLayout();
    emptyTitleRow->setSpacing(6);
    auto* emptySymbol = new QLabel(emptyState_);
    auto* emptyTitle = new QLabel(emptyState_);
    emptyTitle->setTextFormat(Qt::PlainText);
    emptyTitle->setFont(Typography::inspectorGroupTitle());
    textColour(emptyTitle, Palette::textPrimary());
    emptyTitleRow->addWidget(emptySymbol);
    emptyTitleRow->addWidget(emptyTitle, 1);
    emptyLayout->addLayout(emptyTitleRow);
    auto* emptyDescription = new QLabel(emptyState_);
    emptyDescription->setTextFormat(Qt::PlainText);
    emptyDescription->setWordWrap(true);
    emptyDescription->setFont(Typography::metadata());
    textColour(emptyDescription, Palette::textSecondary());
    emptyLayout->addWidget(emptyDescription);
    layout->addWidget(emptyState_);
    // The labels are captured as bare pointers. They are children of emptyState_, the object the
    // callback is tracked for, so they live as long as it does.
    widgets::Localization::shared().track(emptyState_, [=] {
        emptyTitle->setText(widgets::localized("workspace.history.empty.title"));
        emptyDescription->setText(widgets::localized("workspace.history.empty.description"));
        // The symbol is a square as high as the title's font, rendered for the label's pixel ratio
        // so that it stays sharp on dense screens.
        const int size = QFontMetrics(emptyTitle->font()).height();
        emptySymbol->setPixmap(widgets::Icons::icon("clock", Palette::textPrimary())
                                   .pixmap(QSize(size, size), emptySymbol->devicePixelRatioF()));
    });

    list_ = new QWidget(this);
    list_->setObjectName(QStringLiteral("workspace.history.list"));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(8);
    layout->addWidget(list_);

    widgets::Localization::shared().track(
        this, [this] { setAccessibleName(widgets::localized("workspace.history.title")); });
    // Brings the widgets in line with the still default configuration. It has to come last, since
    // rebuild uses the buttons, the empty state and the list without checking for null.
    rebuild();
}

bool WorkspaceHistoryInspector::showsEmptyState() const {
    // isHidden() reports the widget's own state, so the answer is right even while the panel
    // itself is not on screen; isVisible() would be false then.
    return !emptyState_->isHidden();
}

void WorkspaceHistoryInspector::setConfiguration(WorkspaceHistoryPanelConfiguration configuration) {
    configuration_ = std::move(configuration);
    rebuild();
}

void WorkspaceHistoryInspector::rebuild() {
    const bool processing = configuration_.isProcessing;
    undo_->setEnabled(configuration_.canUndo && !processing);
    redo_->setEnabled(configuration_.canRedo && !processing);

    const auto& entries = configuration_.entries;
    emptyState_->setVisible(entries.empty());
    list_->setVisible(!entries.empty());

    // Stays empty when no current entry is given or its id is not among the entries; then no row
    // is current and none is redoable. With four entries and the second one current, the index is
    // 1: that row is disabled, and the two after it are redoable.
    std::optional<std::size_t> currentIndex;
    if (configuration_.currentEntryID) {
        const auto found = std::find_if(entries.begin(), entries.end(), [this](const auto& entry) {
            return entry.id == *configuration_.currentEntryID;
        });
        if (found != entries.end()) {
            currentIndex = static_cast<std::size_t>(found - entries.begin());
        }
    }

    // A row that loses the focus by being disabled or removed would hand it to the next row,
    // and the scroll area would scroll that one into view: the focus stays in the panel instead.
    const auto keepFocus = [this](WorkspaceHistoryEntryRow* row) {
        if (row->hasFocus()) {
            setFocus(Qt::OtherFocusReason);
        }
    };

    // Holds one old row per id. If two old rows share an id, the later one does not go in and is
    // dropped.
    std::unordered_map<std::string, WorkspaceHistoryEntryRow*> previous;
    previous.reserve(rows_.size());
    std::vector<WorkspaceHistoryEntryRow*> discarded;
    for (auto* row : rows_) {
        if (!previous.emplace(row->entry().id, row).second) {
            discarded.push_back(row);
        }
    }
    rows_.clear();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const bool isCurrent = currentIndex == index;
        const bool isRedoable = currentIndex && index > *currentIndex;
        WorkspaceHistoryEntryRow* row = nullptr;
        if (const auto reusable = previous.find(entries[index].id); reusable != previous.end()) {
            row = reusable->second;
            // Taken out once used, so a second entry with the same id gets a row of its own, and
            // what remains at the end are the rows without an entry.
            previous.erase(reusable);
            row->setState(entries[index], isCurrent, isRedoable);
        } else {
            row = new WorkspaceHistoryEntryRow(entries[index], isCurrent, isRedoable, list_);
            connect(row, &QAbstractButton::clicked, this, [this, row] {
                // The action may hand over a new configuration, which replaces this one.
                const auto select = configuration_.onSelectEntry;
                if (select) {
                    // The id is copied because the call may reach setState on this very row and
                    // replace the entry it would otherwise refer to.
                    select(std::string(row->entry().id));
                }
            });
        }
        const bool enabled = !isCurrent && !processing;
        // The focus has to move before setEnabled(false), since Qt passes it on to the next widget
        // as soon as the focused one is disabled.
        if (!enabled) {
            keepFocus(row);
        }
        row->setEnabled(enabled);
        rows_.push_back(row);
    }
    for (const auto& [id, row] : previous) {
        discarded.push_back(row);
    }
    // A row may be the sender of the click that led here: it goes once the click is over.
    for (auto* row : discarded) {
        keepFocus(row);
        // Leaves the layout at once, although the row itself lives until control is back in the
        // event loop. The comparison below relies on the layout holding only rows that stay.
        listLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // The layout follows the entries' order; it is rebuilt only when that changed.
    bool ordered = listLayout_->count() == static_cast<int>(rows_.size());
    for (std::size_t index = 0; ordered && index < rows_.size(); ++index) {
        ordered = listLayout_->itemAt(static_cast<int>(index))->widget() == rows_[index];
    }
    if (!ordered) {
        while (QLayoutItem* item = listLayout_->takeAt(0)) {
            // Deletes only the layout's item; the row widget belongs to list_ and is added again
            // below.
            delete item;
        }
        for (auto* row : rows_) {
            listLayout_->addWidget(row);
        }
    }
}

}  // namespace mirel::workspace
