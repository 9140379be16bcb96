/*
 * Supplies the parts from which the settings pages are put together: a titled card of rows, the
 * row itself, a centred scrolling column, small trailing widgets and the toast banner. A row is a
 * push button whose chrome is replaced by child labels; changes of its symbol or enabled state end
 * in applyColors, which redraws text and icon together. Whether it acts as a button is a flag that
 * mouse, keyboard and accessibility code read at the moment of use. The free functions return
 * widgets without a parent, and the layout that receives them passes them to its own widget.
 */
#include "Mirel/Settings/Views/SettingsListComponents.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Mirel/Settings/Views/DashboardSettingsColor.h"
#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/ScrollBarLook.h"
#include "Mirel/Widgets/Shadow.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::settings {

namespace {

// Sets two roles because labels draw their text with WindowText and push buttons with ButtonText;
// one helper then serves both kinds.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// What assistive technology reads of a list row: a button while it can be clicked, otherwise
// static text; its name is its accessible name, else its title.
class SettingsListRowAccessible final : public QAccessibleWidget {
public:
    explicit SettingsListRowAccessible(DashboardSettingsListRow* row)
        : QAccessibleWidget(row, QAccessible::Button) {}

    // Overrides the fixed role given to the base class and reads the flag at each query, so
    // setClickable takes effect without a new accessible object.
    QAccessible::Role role() const override {
        return row()->isClickable() ? QAccessible::Button : QAccessible::StaticText;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            // The title sits in a child label and the button's own text is empty, so the base
            // class would find no name to read out.
            return row()->accessibleName().isEmpty() ? row()->title() : row()->accessibleName();
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        return widgets::withWidgetAccessibilityRules(widget(), QAccessibleWidget::state());
    }
    QStringList actionNames() const override {
        // Offers the press alone, or nothing for a row that only holds another control.
        return row()->isClickable() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override {
        // Checks again, because a client may act on a list of actions it read earlier. The flag
        // matters here in particular: click() does not go through hitButton, so it would also
        // press a row that is not clickable.
        if (row()->isClickable() && row()->isEnabled() && action == pressAction()) {
            row()->click();
        }
    }

private:
    // The cast holds because the constructor accepts only list rows.
    DashboardSettingsListRow* row() const {
        return static_cast<DashboardSettingsListRow*>(widget());
    }
};

// Qt offers objects of other classes to this factory too; null leaves those to the remaining
// factories.
QAccessibleInterface* settingsListRowAccessible(const QString&, QObject* object) {
    if (auto* row = dynamic_cast<DashboardSettingsListRow*>(object)) {
        return new SettingsListRowAccessible(row);
    }
    return nullptr;
}

}  // namespace

// Builds the heading and an empty card; the rows arrive later through addRow. The card's layout
// has no margins and no spacing, so rows and dividers touch each other and each row brings its own
// inset of 16.
DashboardSettingsListGroup::DashboardSettingsListGroup(const QString& title, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    auto* heading = new QLabel(title);
    heading->setFont(widgets::DashboardTypography::font(13));
    setTextColor(heading, DashboardSettingsColor::sectionTitle());
    heading->setContentsMargins(8, 0, 0, 0);
    widgets::markAccessibleHeading(heading);
    layout->addWidget(heading);
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("settingsCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#settingsCard { background: %1; border-radius: 12px; }")
                            .arg(DashboardSettingsColor::field().name()));
    content_ = new QVBoxLayout(card);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    layout->addWidget(card);
}

void DashboardSettingsListGroup::addRow(QWidget* row) {
    // The count is compared before it is raised, so the first row gets no divider. Three rows see
    // 0, 1 and 2 and produce two dividers, none of them at the card's edges.
    if (rows_++ > 0) {
        content_->addWidget(makeSettingsListDivider());
    }
    content_->addWidget(row);
}

DashboardSettingsListRow::DashboardSettingsListRow(std::string_view symbol, const QString& title,
                                                   QWidget* trailing, bool clickable,
                                                   QWidget* parent)
    : QPushButton(parent), clickable_(clickable) {
    // A static initialiser runs once per process, here with the first row, so the factory is not
    // installed again for each further row.
    static const bool accessibleRows = [] {
        QAccessible::installFactory(&settingsListRowAccessible);
        return true;
    }();
    (void)accessibleRows;
    setFixedHeight(52);
    setFlat(true);
    // A row that cannot be clicked stays out of the tab order, which leaves the focus to the
    // control it carries, such as a switch.
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    widgets::applyDashboardPlainButtonStyle(*this, 12, widgets::DashboardButtonHoverTone::standard);
    setShowsHoverHighlight(clickable);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(10);
    icon_ = new QLabel;
    icon_->setFixedWidth(18);
    icon_->setAlignment(Qt::AlignCenter);
    // Only stores the name at this point: the labels that would be coloured do not all exist yet,
    // and applyColors returns early. The call at the end of the constructor does the first real
    // colouring.
    setSymbol(symbol);
    layout->addWidget(icon_);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    title_ = new QLabel(title);
    title_->setFont(widgets::DashboardTypography::font(14));
    note_ = new QLabel;
    note_->setFont(widgets::DashboardTypography::font(11));
    // Hidden until setNote supplies a text. The stretches above and below then centre the title
    // alone, or the title and note as a pair.
    note_->hide();
    texts->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(note_);
    texts->addStretch(1);
    layout->addLayout(texts);
    layout->addStretch(1);
    layout->addSpacing(12);
    if (trailing != nullptr) {
        layout->addWidget(trailing);
    }
    applyColors();
}

void DashboardSettingsListRow::setTitle(const QString& title) {
    title_->setText(title);
}

QString DashboardSettingsListRow::title() const {
    return title_->text();
}

// Does nothing when the flag is unchanged, which preserves a highlight that was set separately. A
// real change overwrites it, so a caller who wants a highlight on a passive row has to call
// setShowsHoverHighlight afterwards.
void DashboardSettingsListRow::setClickable(bool clickable) {
    if (clickable == clickable_) {
        return;
    }
    clickable_ = clickable;
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setShowsHoverHighlight(clickable);
}

void DashboardSettingsListRow::setShowsHoverHighlight(bool shows) {
    widgets::DashboardButtonHoverModifier::of(*this)->setActive(shows);
}

// The button base class asks this before it accepts a mouse press. Answering false makes the row
// passive without disabling it, so its text is not dimmed and the control inside it still works.
bool DashboardSettingsListRow::hitButton(const QPoint& position) const {
    return clickable_ && QPushButton::hitButton(position);
}

// Even without the focus a row can receive keys, namely those a child control ignored and passed
// up. Going to QWidget directly keeps Space from clicking a passive row and lets the event travel
// on to the parent.
void DashboardSettingsListRow::keyPressEvent(QKeyEvent* event) {
    if (!clickable_) {
        QWidget::keyPressEvent(event);
        return;
    }
    QPushButton::keyPressEvent(event);
}

void DashboardSettingsListRow::setSymbol(std::string_view symbol) {
    // Copied into a string, because the view may refer to text that is gone when a later change of
    // the enabled state needs the name again.
    symbol_ = std::string(symbol);
    applyColors();
}

void DashboardSettingsListRow::setNote(const QString& note) {
    note_->setText(note);
    // An empty note is hidden rather than left blank, so it takes no height and the title moves
    // back to the middle.
    note_->setVisible(!note.isEmpty());
}

QString DashboardSettingsListRow::note() const {
    return note_->text();
}

void DashboardSettingsListRow::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // Also arrives when a parent widget is disabled or enabled. The icon's colour is baked into
    // its pixmap, so it has to be rendered anew.
    if (event->type() == QEvent::EnabledChange) {
        applyColors();
    }
}

void DashboardSettingsListRow::applyColors() {
    // note_ is the last of the three labels the constructor creates, so once it is set the icon
    // and the title exist as well. This depends on note_ starting as null and on that order of
    // creation.
    if (note_ == nullptr) {
        return;  // still being built
    }
    const bool enabled = isEnabled();
    const QColor text =
        enabled ? DashboardSettingsColor::primary() : DashboardSettingsColor::tertiary();
    setTextColor(title_, text);
    setTextColor(note_, widgets::Palette::messageText(widgets::Appearance::light));
    icon_->setPixmap(widgets::Icons::icon(symbol_, text).pixmap(14, 14));
}

void DashboardSettingsListRow::paintEvent(QPaintEvent*) {
    // No chrome of its own: the plain button style tints and dims the row.
}

void styleSettingsScrollArea(QScrollArea& scroll) {
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    widgets::applyScrollBarLook(scroll, widgets::Appearance::light);
}

// Nests page, scroll area, body and column, and returns the column's layout for the caller to
// fill. The page must not have a layout yet. bodyName goes into a style-sheet ID selector, where a
// dot would be read as the start of a class name and the white background would be lost.
QVBoxLayout* makeSettingsPageColumn(QWidget& page, const QString& bodyName, const QMargins& margins,
                                    int maxWidth) {
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    styleSettingsScrollArea(*scroll);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    body->setObjectName(bodyName);
    body->setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(bodyName));
    scroll->setWidget(body);
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(margins);
    // While the scroll bar is hidden its width stays free on the right, so the column neither
    // widens nor moves sideways when a longer page brings the bar in.
    QScrollBar* bar = scroll->verticalScrollBar();
    const auto reserveBarWidth = [centre, margins, bar](int, int maximum) {
        // A maximum above 0 means there is something to scroll and the bar is there. Suppose a bar
        // 12 wide, a page of 700 and side margins of 32: hidden, 700 - 32 - 44 leaves 624; shown,
        // the viewport shrinks to 688 and 688 - 32 - 32 leaves 624 again.
        const int reserved = maximum > 0 ? 0 : bar->sizeHint().width();
        centre->setContentsMargins(margins.left(), margins.top(), margins.right() + reserved,
                                   margins.bottom());
    };
    QObject::connect(bar, &QScrollBar::rangeChanged, body, reserveBarWidth);
    // The signal reports changes only, so the starting state is applied by hand.
    reserveBarWidth(bar->minimum(), bar->maximum());
    auto* column = new QWidget;
    column->setMaximumWidth(maxWidth);
    centre->addStretch(1);
    // The stretch of 100 against 1 on each side gives the column nearly all the width until it
    // reaches maxWidth; what is left is then split evenly. With 624 available and a maximum of
    // 608, each side gets 8.
    centre->addWidget(column, 100);
    centre->addStretch(1);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(24);
    return stack;
}

QWidget* makeSettingsListDivider() {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    // The same inset of 16 as the rows use, so the line starts level with their icons and not at
    // the card's edge.
    layout->setContentsMargins(16, 0, 16, 0);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(DashboardSettingsColor::border().name()));
    layout->addWidget(line);
    holder->setFixedHeight(1);
    return holder;
}

QLabel* makeSettingsListSymbol(std::string_view symbol) {
    auto* label = new QLabel;
    // The colour is fixed when the pixmap is made, so unlike a row's own icon this symbol does not
    // dim with a disabled row.
    label->setPixmap(
        widgets::Icons::icon(symbol, DashboardSettingsColor::tertiary()).pixmap(12, 12));
    return label;
}

QLabel* makeSettingsListChevron() {
    return makeSettingsListSymbol("chevron.right");
}

QLabel* makeSettingsListValue(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(widgets::DashboardTypography::font(13));
    setTextColor(label, DashboardSettingsColor::secondary());
    return label;
}

QWidget* makeSettingsListSpinner() {
    return new widgets::ActivitySpinner(
        16, [] { return DashboardSettingsColor::border(); },
        [] { return DashboardSettingsColor::secondary(); });
}

QPushButton* makeSettingsSmallButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setFont(widgets::DashboardTypography::font(11));
    button->setFixedHeight(28);
    button->setCursor(Qt::PointingHandCursor);
    // The disabled colour is what shows a button without an action as unavailable. The corner
    // radius of 7 is repeated in the hover style below and has to match it, or the tint would not
    // follow the corners.
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 7px; padding: 0 8px; color: %1; "
                       "background: transparent; } QPushButton:disabled { color: %2; }")
            .arg(DashboardSettingsColor::primary().name(),
                 DashboardSettingsColor::tertiary().name()));
    widgets::applyDashboardPlainButtonStyle(*button, 7,
                                            widgets::DashboardButtonHoverTone::standard);
    return button;
}

// `dismiss` is called without a test, so it must not be empty. The toast neither hides itself nor
// counts down; the close button only reports the wish through this callback.
DashboardSettingsToast::DashboardSettingsToast(std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("settings.toast"));
    // The margin around the banner has to let the window beneath show through, or the shadow would
    // lie on an opaque rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    // The banner is 384 × 60; the widget also holds its drop shadow around it.
    setFixedSize(kBannerSize + QSize(2 * kShadowMargin, 2 * kShadowMargin));
    auto* layout = new QHBoxLayout(this);
    // The shadow margin is added on all sides, so the contents keep clear of the shadow and begin
    // 12 pixels inside the visible banner.
    layout->setContentsMargins(kShadowMargin + 12, kShadowMargin, kShadowMargin + 12,
                               kShadowMargin);
    layout->setSpacing(10);
    auto* check = new QLabel;
    check->setFixedSize(34, 34);
    check->setAlignment(Qt::AlignCenter);
    check->setPixmap(widgets::Icons::icon("checkmark", Qt::white).pixmap(18, 18));
    check->setStyleSheet(QStringLiteral("background: rgba(255,255,255,31); border-radius: 9px;"));
    layout->addWidget(check);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    message_ = new QLabel;
    message_->setFont(widgets::DashboardTypography::font(12, QFont::DemiBold));
    detail_ = new QLabel;
    detail_->setFont(widgets::DashboardTypography::font(10));
    setTextColor(message_, Qt::white);
    setTextColor(detail_, QColor(255, 255, 255, 184));
    texts->addWidget(message_);
    texts->addWidget(detail_);
    layout->addLayout(texts, 1);
    auto* close = new QPushButton;
    close->setFlat(true);
    close->setIcon(widgets::Icons::icon("xmark", QColor(255, 255, 255, 178)));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 8px; padding: 4px; }"));
    widgets::applyDashboardPlainButtonStyle(*close, 8, widgets::DashboardButtonHoverTone::inverted);
    // The close button shows an icon only, so its spoken name is its sole label and is kept in
    // step with the interface language.
    widgets::Localization::shared().track(
        close, [close] { close->setAccessibleName(widgets::localized("settings.toast.dismiss")); });
    connect(close, &QPushButton::clicked, this, [dismiss = std::move(dismiss)] { dismiss(); });
    layout->addWidget(close);
}

// Changes the texts only and does not show the toast. Without a detail the second line is hidden,
// which leaves the message the full height.
void DashboardSettingsToast::setTexts(const QString& message, const QString& detail) {
    message_->setText(message);
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
}

// Paints the shadow first and the banner over it, so only the part outside the banner remains
// visible. The opacity comes to qRound(45.9) = 46 of 255. Painting is clipped to the widget, so a
// larger blur or offset also needs a larger kShadowMargin.
void DashboardSettingsToast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF banner = bannerRect();
    // Black at 18 %, blurred over 16, 5 down.
    widgets::paintRoundedRectShadow(painter, banner, 12, QColor(0, 0, 0, qRound(0.18 * 255)), 16,
                                    QPointF(0, 5));
    QPainterPath path;
    path.addRoundedRect(banner, 12, 12);
    painter.fillPath(path, DashboardSettingsColor::primary());
}

// The inverse of the sizing in the constructor: the widget is the banner plus one margin on each
// side, so the banner starts one margin in from the top left corner.
QRect DashboardSettingsToast::bannerRect() const {
    return {QPoint(kShadowMargin, kShadowMargin), kBannerSize};
}

}  // namespace mirel::settings
