/*
 * Shows the system's named colours as a scrolling grid of cards grouped under titles, marks the
 * card that matches the current colour and reports a pick through a callback. The constructor
 * builds the frame and starts a background load; its result passes through showPalettes to
 * rebuild, which swaps one of three stacked pages in: blank while loading, the grid, or an empty
 * message. A click runs from the card to pick, which hands the converted colour to the callback
 * and leaves the mark alone. The mark moves when setColor brings a new colour in. Marking and
 * picking share pickColor, so a colour that was picked is recognised when it comes back.
 */
#include "Mirel/Workspace/Background/WorkspaceSystemColorPaletteView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>
#include <map>

#include "Mirel/Support/MainThread.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::workspace {

using widgets::Palette;

namespace {

// Seven 36 px cards and the six 8 px gaps between them make a row 300 px wide. Changing either
// constant, or the grid's spacing, changes the width the scrolled area needs to show a row without
// scrolling sideways.
constexpr int kPaletteColumns = 7;
constexpr int kCardSide = 36;

// Section titles and the hovered colour's name are secondary text.
void setSecondaryText(QLabel& label) {
    // Works on a copy of the label's own palette, so roles other than the text colour stay as they
    // were.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Palette::textSecondary());
    label.setPalette(palette);
}

// One colour square: hovering names it in the palette's header; a click, or Return or Space
// while it has the keyboard focus, picks it.
class ColorCard final : public QAbstractButton {
public:
    // Keeps its own copy of the choice but only a reference to the view, which must outlive the
    // card. The display colour is passed apart from the choice because it may be composited, while
    // a pick goes by the choice's id.
    ColorCard(WorkspaceSystemColorPaletteView& palette, WorkspaceSystemColorChoice choice,
              QColor display, bool selected, QWidget* parent)
        : QAbstractButton(parent),
          palette_(palette),
          choice_(std::move(choice)),
          display_(display),
          selected_(selected) {
        setFixedSize(kCardSide, kCardSide);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(choice_.name);
        setToolTip(choice_.name);
        setCheckable(false);
        setObjectName(QString::fromStdString(choice_.id));
        // A reader walks the colours as the items of a list, the chosen one selected.
        widgets::markAccessibleListItem(this);
        widgets::setAccessibleSelected(this, selected_);
        connect(this, &QAbstractButton::clicked, this, [this] { palette_.pick(choice_.id); });
        // Runs from 0 (at rest) to 1 (hovered); each step repaints the card, since the border's
        // opacity is read from it in paintEvent.
        hover_ = new widgets::InteractionAnimation(0, this);
        connect(hover_, &widgets::InteractionAnimation::valueChanged, this, [this] { update(); });
    }

    const std::string& choiceID() const { return choice_.id; }
    void setSelected(bool selected) {
        // Called for the cards of the grid whenever the current colour changes, so a card whose
        // state stays the same skips the accessibility update and the repaint.
        if (selected == selected_)
            return;
        selected_ = selected;
        widgets::setAccessibleSelected(this, selected_);
        update();
    }

protected:
    void enterEvent(QEnterEvent*) override {
        hover_->animateTo(1);
        palette_.setHoveredChoice(choice_.name);
    }
    void leaveEvent(QEvent*) override {
        hover_->animateTo(0);
        // An empty name clears the header. Qt sends the leave before the enter when the pointer
        // crosses to a neighbouring card, so the new card's name is the one that remains.
        palette_.setHoveredChoice({});
    }
    void focusInEvent(QFocusEvent* event) override {
        QAbstractButton::focusInEvent(event);
        // The focus ring is drawn from hasFocus(), so gaining or losing the focus has to repaint
        // the card.
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QAbstractButton::focusOutEvent(event);
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of the 1 px border on pixel centres: a 36 px card
        // gets a 35 px frame whose stroke stays inside the widget and is not cut off at its edges.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(frame, 8, 8);
        painter.fillPath(path, display_);
        QColor border = Qt::white;
        // White at 0.18 opacity at rest and 0.72 when fully hovered; halfway through the animation
        // it is 0.18 + 0.27 = 0.45.
        border.setAlphaF(0.18 + 0.54 * hover_->value());  // eased over 0.16 s
        painter.setPen(QPen(border, 1));
        painter.drawPath(path);
        if (selected_ || hasFocus()) {
            // A selected card gets the 2 px ring even while focused; focus alone gets 1.5 px.
            // Insetting by half the width keeps the ring's outer edge on the frame: 1 px in for
            // the selected ring, 0.75 px for the focus ring.
            const qreal width = selected_ ? 2 : 1.5;
            painter.setPen(QPen(Palette::workspaceSelectionBorder(), width));
            painter.drawRoundedRect(frame.adjusted(width / 2, width / 2, -width / 2, -width / 2), 8,
                                    8);
        }
    }

private:
    WorkspaceSystemColorPaletteView& palette_;
    WorkspaceSystemColorChoice choice_;
    QColor display_;
    bool selected_;
    widgets::InteractionAnimation* hover_ = nullptr;
};

// The cards of a grid in catalogue order (the grid's only buttons).
std::vector<ColorCard*> colorCards(const QWidget& grid) {
    // ColorCard declares no Q_OBJECT, so the search is for the base class and the result is cast.
    // The cast holds only while each button placed directly in the grid is a ColorCard. Children
    // come back in creation order, which rebuild makes the catalogue order.
    std::vector<ColorCard*> cards;
    for (auto* button : grid.findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        cards.push_back(static_cast<ColorCard*>(button));
    return cards;
}

}  // namespace

// Reads the whole catalogue page by page, then sorts the colours into their groups, keeping the
// order of both. Any exception on the way discards the pages already read and gives an empty list,
// so a caller sees either a complete catalogue or none.
std::vector<WorkspaceSystemColorPalette> WorkspaceSystemColorCatalog::palettes(
    NamedSystemColorAppearance appearance, std::stop_token stop) {
    static const SystemNamedColorCatalogProvider provider;
    static const ListNamedSystemColorsUseCase useCase(provider);
    std::vector<NamedSystemColorSummary> colors;
    std::vector<NamedSystemColorGroupSummary> groups;
    std::int64_t offset = 0;
    try {
        while (true) {
            ListNamedSystemColorsRequest request;
            request.appearance = appearance;
            request.offset = offset;
            request.limit = 512;
            ListNamedSystemColorsResult result = useCase.execute(request, stop);
            colors.insert(colors.end(), result.colors.begin(), result.colors.end());
            // The groups are taken from the first page that carries some; later pages add colours
            // only, so a group is not listed twice.
            if (groups.empty())
                groups = result.groups;
            // A page without a next offset is the last one. Otherwise the next request starts at
            // the offset the result gave, not at one computed from the limit, so a page shorter
            // than 512 skips nothing.
            if (!result.nextOffset)
                break;
            offset = *result.nextOffset;
        }
    } catch (...) {
        return {};
    }
    std::vector<WorkspaceSystemColorPalette> palettes;
    for (const auto& group : groups) {
        WorkspaceSystemColorPalette palette;
        palette.id = std::string(toString(group.id));
        palette.title = QString::fromStdString(group.displayName);
        for (const auto& color : colors) {
            if (color.groupID != group.id)
                continue;
            palette.choices.push_back({color.id, QString::fromStdString(color.displayName),
                                       QColor::fromRgbF(static_cast<float>(color.rgba.red),
                                                        static_cast<float>(color.rgba.green),
                                                        static_cast<float>(color.rgba.blue),
                                                        static_cast<float>(color.rgba.alpha))});
        }
        // A group without colours is left out. An empty result therefore means there is nothing to
        // pick, which is what rebuild tests to show the empty page.
        if (!palette.choices.empty())
            palettes.push_back(std::move(palette));
    }
    return palettes;
}

WorkspaceSystemColorPaletteView::WorkspaceSystemColorPaletteView(
    std::optional<QColor> color, bool supportsAlpha, std::function<void(const QColor&)> onSelect,
    QWidget* parent)
    : QWidget(parent),
      color_(std::move(color)),
      supportsAlpha_(supportsAlpha),
      onSelect_(std::move(onSelect)) {
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::elevatedPanel());
    setPalette(background);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* title = new QLabel(this);
    title->setFont(widgets::Typography::font(15, QFont::DemiBold));
    widgets::Localization::shared().track(
        title, [title] { title->setText(widgets::localized("workspace.color.palette.title")); });
    hoveredLabel_ = new QLabel(this);
    hoveredLabel_->setFont(widgets::Typography::metadata());
    hoveredLabel_->setMaximumWidth(104);
    hoveredLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSecondaryText(*hoveredLabel_);
    // The name under the pointer repeats the name a reader hears on the colour itself.
    widgets::markAccessibleHidden(hoveredLabel_);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(hoveredLabel_);
    layout->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    widgets::markAccessibleHidden(divider);
    layout->addWidget(divider);
    content_ = new QStackedLayout();
    blank_ = new QWidget(this);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The bars are the pointer's: the keys move from colour to colour, which scrolls into view.
    widgets::markAccessibleHidden(scroll_->horizontalScrollBar()->parentWidget());
    widgets::markAccessibleHidden(scroll_->verticalScrollBar()->parentWidget());
    empty_ = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(empty_);
    auto* emptyIcon = new QLabel(empty_);
    emptyIcon->setPixmap(
        widgets::Icons::icon("paintpalette", Palette::textSecondary()).pixmap(28, 28));
    emptyIcon->setAlignment(Qt::AlignCenter);
    widgets::markAccessibleHidden(emptyIcon);
    auto* emptyText = new QLabel(empty_);
    emptyText->setAlignment(Qt::AlignCenter);
    // The panel, the scrolled area and its view, and the empty state hold the colours for a
    // reader: each is named, in the language shown.
    widgets::Localization::shared().track(this, [this, emptyText] {
        const QString title = widgets::localized("workspace.color.palette.title");
        const QString choices = widgets::localized("workspace.color.palette.choices");
        emptyText->setText(widgets::localized("workspace.color.palette.empty"));
        setAccessibleName(title);
        scroll_->setAccessibleName(choices);
        scroll_->viewport()->setAccessibleName(choices);
        empty_->setAccessibleName(emptyText->text());
        // This can run before the first grid exists. rebuild names each grid it makes, and this
        // renames the current one when the language changes.
        if (grid_ != nullptr)
            grid_->setAccessibleName(title);
    });
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(emptyIcon);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    // The blank page stands in until the catalogue arrives, so the empty message is not shown
    // while colours may still be coming.
    content_->addWidget(blank_);
    content_->addWidget(scroll_);
    content_->addWidget(empty_);
    layout->addLayout(content_, 1);
    content_->setCurrentWidget(blank_);
    // Comes last because the handler of the result uses the stacked pages and the scroll area
    // created above.
    load();
}

void WorkspaceSystemColorPaletteView::load() {
    hasLoadedCatalog_ = false;
    // The workspace is always dark.
    support::runInBackground(
        this,
        [] { return WorkspaceSystemColorCatalog::palettes(NamedSystemColorAppearance::dark); },
        [this](support::Outcome<std::vector<WorkspaceSystemColorPalette>> outcome) {
            // A failed load is shown like a catalogue without colours: the empty page appears
            // instead of the blank one staying up.
            showPalettes(outcome.succeeded() ? outcome.get()
                                             : std::vector<WorkspaceSystemColorPalette>{});
        });
}

void WorkspaceSystemColorPaletteView::showPalettes(
    std::vector<WorkspaceSystemColorPalette> palettes) {
    palettes_ = std::move(palettes);
    hasLoadedCatalog_ = true;
    rebuild();
    // The keyboard starts on the marked colour (else the first) once the colours are in, so
    // arrows and Tab move between colours right after the palette opens.
    if (isAncestorOf(QApplication::focusWidget()))
        return;
    focusChosenColor();
}

// Does nothing unless the grid page is showing in a visible view. With no card matching the
// current colour, the first card takes the focus.
void WorkspaceSystemColorPaletteView::focusChosenColor() {
    if (content_->currentWidget() != scroll_ || !isVisible() || grid_ == nullptr)
        return;
    const std::vector<ColorCard*> cards = colorCards(*grid_);
    if (cards.empty())
        return;
    const std::optional<std::string> selected = selectedChoiceID();
    ColorCard* start = cards.front();
    for (ColorCard* card : cards)
        if (selected && card->choiceID() == *selected)
            start = card;
    start->setFocus(Qt::OtherFocusReason);
    scroll_->ensureWidgetVisible(start);
}

void WorkspaceSystemColorPaletteView::setColor(std::optional<QColor> color) {
    // Colours within the match tolerance count as unchanged, and the stored one is kept. Two
    // absent colours do not match, so that case runs on and sets the same marks again.
    if (colorsMatch(color_, color) && color_.has_value() == color.has_value())
        return;
    color_ = std::move(color);
    // The new colour is already stored, and the rebuild that follows the load reads it to mark its
    // card.
    if (!hasLoadedCatalog_)
        return;
    if (grid_ == nullptr) {
        rebuild();
        return;
    }
    // The cards stay: the one being picked (and holding the keyboard focus) is not replaced
    // while its own click is still running.
    const std::optional<std::string> selected = selectedChoiceID();
    for (ColorCard* card : colorCards(*grid_))
        card->setSelected(selected && card->choiceID() == *selected);
}

// Blends the colour over the panel's background and returns it opaque. For example, a red channel
// of 1.0 at alpha 0.5 over a panel red of 0.2 gives 0.5 × 1.0 + 0.5 × 0.2 = 0.6.
QColor WorkspaceSystemColorPaletteView::compositedOpaqueColor(const QColor& color) {
    const QColor panel = Palette::elevatedPanel().toRgb();
    const QColor c = color.toRgb();
    const double a = c.alphaF();
    return QColor::fromRgbF(static_cast<float>(a * c.redF() + (1 - a) * panel.redF()),
                            static_cast<float>(a * c.greenF() + (1 - a) * panel.greenF()),
                            static_cast<float>(a * c.blueF() + (1 - a) * panel.blueF()), 1.0F);
}

// With alpha supported, a pick changes the hue but keeps the current opacity: picking an opaque
// red while the current colour has alpha 0.4 gives red at 0.4. The choice's own alpha is dropped,
// and without a current colour the result is opaque. Without alpha support, the choice is
// flattened onto the panel.
QColor WorkspaceSystemColorPaletteView::pickColor(const QColor& choice) const {
    if (supportsAlpha_) {
        QColor picked = choice.toRgb();
        picked.setAlphaF(color_ ? color_->toRgb().alphaF() : 1.0F);
        return picked;
    }
    return compositedOpaqueColor(choice);
}

QColor WorkspaceSystemColorPaletteView::displayColor(const QColor& choice) const {
    return supportsAlpha_ ? choice : compositedOpaqueColor(choice);
}

bool WorkspaceSystemColorPaletteView::colorsMatch(const std::optional<QColor>& a,
                                                  const std::optional<QColor>& b) {
    if (!a || !b)
        return false;
    const QColor x = a->toRgb();
    const QColor y = b->toRgb();
    // About one step of an 8-bit channel (0.0039), so a colour that was rounded to 8 bits on its
    // way still matches: 0.500 and 0.503 match, 0.500 and 0.510 do not. Each channel, alpha
    // included, must be within it.
    constexpr double kTolerance = 1.0 / 255.0 + 1e-9;
    return std::abs(x.redF() - y.redF()) <= kTolerance &&
           std::abs(x.greenF() - y.greenF()) <= kTolerance &&
           std::abs(x.blueF() - y.blueF()) <= kTolerance &&
           std::abs(x.alphaF() - y.alphaF()) <= kTolerance;
}

// Compares the current colour with what picking each choice would give. With alpha supported, both
// sides carry the current alpha, so only red, green and blue decide; without it, a translucent
// current colour beyond the tolerance matches no card. The first match in catalogue order wins,
// and no current colour means no mark.
std::optional<std::string> WorkspaceSystemColorPaletteView::selectedChoiceID() const {
    for (const auto& palette : palettes_)
        for (const auto& choice : palette.choices)
            if (colorsMatch(pickColor(choice.color), color_))
                return choice.id;
    return std::nullopt;
}

void WorkspaceSystemColorPaletteView::pick(const std::string& choiceID) {
    for (const auto& palette : palettes_)
        for (const auto& choice : palette.choices)
            if (choice.id == choiceID) {
                if (onSelect_)
                    onSelect_(pickColor(choice.color));
                // Returns straight after the callback, so the loops do not go on over the palettes
                // once outside code has run.
                return;
            }
}

void WorkspaceSystemColorPaletteView::setHoveredChoice(const QString& name) {
    // The full name is kept here, while the label shows it shortened with an ellipsis to its 104
    // px maximum.
    hoveredName_ = name;
    hoveredLabel_->setText(hoveredLabel_->fontMetrics().elidedText(name, Qt::ElideRight,
                                                                   hoveredLabel_->maximumWidth()));
}

// Picks the page for the present state and, when there are colours, builds a whole new grid.
// Changes of the current colour do not come here once a grid exists; setColor then updates the
// cards in place.
void WorkspaceSystemColorPaletteView::rebuild() {
    if (!hasLoadedCatalog_) {
        content_->setCurrentWidget(blank_);
        return;
    }
    if (palettes_.empty()) {
        content_->setCurrentWidget(empty_);
        return;
    }
    // The scroll position and the focused card's id are read before the new grid is installed,
    // because QScrollArea deletes its old widget, cards included, in setWidget.
    const int scrollPosition = grid_ ? scroll_->verticalScrollBar()->value() : 0;
    // A new grid keeps the keyboard on the colour that had it.
    std::optional<std::string> focusedID;
    if (grid_ != nullptr && grid_->isAncestorOf(QApplication::focusWidget()))
        for (ColorCard* card : colorCards(*grid_))
            if (card->hasFocus())
                focusedID = card->choiceID();
    grid_ = new QWidget();
    widgets::markAccessibleList(grid_);
    grid_->setAccessibleName(widgets::localized("workspace.color.palette.title"));
    auto* layout = new QGridLayout(grid_);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(8);
    const std::optional<std::string> selected = selectedChoiceID();
    int row = 0;
    for (std::size_t index = 0; index < palettes_.size(); ++index) {
        const auto& palette = palettes_[index];
        auto* title = new QLabel(palette.title, grid_);
        widgets::markAccessibleHeading(title);
        title->setFont(widgets::Typography::inspectorFieldLabel());
        // Groups after the first get 24 px of extra space above their title, on top of the
        // layout's 8 px row spacing.
        title->setContentsMargins(0, index == 0 ? 0 : 24, 0, 0);
        setSecondaryText(*title);
        layout->addWidget(title, row++, 0, 1, kPaletteColumns);
        int column = 0;
        for (const auto& choice : palette.choices) {
            layout->addWidget(new ColorCard(*this, choice, displayColor(choice.color),
                                            selected == choice.id, grid_),
                              row, column);
            // A full row moves on at once. Nine colours fill one row and leave two cards in the
            // next; fourteen fill two rows and end with column back at 0.
            if (++column == kPaletteColumns) {
                column = 0;
                ++row;
            }
        }
        // Steps past a partly filled row so the next title does not land on it. After a full last
        // row the step has already been taken, and another would leave an empty row.
        if (column != 0)
            ++row;
    }
    // The row after the last card takes up spare height, so a short catalogue stays packed at the
    // top instead of spreading over the area.
    layout->setRowStretch(row, 1);
    scroll_->setWidget(grid_);
    scroll_->verticalScrollBar()->setValue(scrollPosition);
    content_->setCurrentWidget(scroll_);
    // The focus is given back by id, since the card that had it is gone, and only after the grid
    // is installed and its page is current.
    if (focusedID)
        for (ColorCard* card : colorCards(*grid_))
            if (card->choiceID() == *focusedID)
                card->setFocus(Qt::OtherFocusReason);
}

}  // namespace mirel::workspace
