/*
 * Draws pill-shaped choice buttons and arranges a set of them in rows with one id highlighted. The
 * picker holds the choices, the selected id and the pills made from them; a pill carries its id in
 * the "choiceID" property, and the highlight is worked out by comparing that property with the
 * selected id. A pill never checks itself on a click: the picker updates its selection first and
 * then emits the signal. One routine both measures and places the pills, so the height reported to
 * the parent layout agrees with the rows on screen.
 */
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/TabChain.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorHoverSurface.h"

namespace mirel::widgets {

namespace {
constexpr int kPadding = 12;
constexpr int kSymbolGap = 4;
constexpr int kSymbolSize = 14;
constexpr qreal kRadius = 12;
}  // namespace

WorkspaceInspectorChoiceButton::WorkspaceInspectorChoiceButton(const QString& title,
                                                               std::string symbolName,
                                                               QWidget* parent)
    : QAbstractButton(parent),
      symbolName_(std::move(symbolName)),
      hover_(new WorkspaceInspectorHoverState(this)) {
    setText(title);
    setAccessibleName(title);
    setFont(Typography::controlLabel());
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Every pill is checkable from the start, so that assistive technologies meet all of a
    // picker's pills in one role; the selected one is "checked".
    setCheckable(true);
    markChoice(*this);  // Space chooses it; Return goes on to the window's default
}

void WorkspaceInspectorChoiceButton::setSelected(bool selected) {
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    // This emits toggled but not clicked, so updating the looks cannot run the picker's click
    // handler again.
    setChecked(selected);
    update();
}

void WorkspaceInspectorChoiceButton::nextCheckState() {
    // A click does not check the pill by itself: its owner says which one is selected.
}

bool WorkspaceInspectorChoiceButton::isHovering() const {
    return hover_->isHovering();
}

QSize WorkspaceInspectorChoiceButton::sizeHint() const {
    // Rounded up from the text's real advance, so the painted title is never elided at this width.
    int width =
        static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 2 * kPadding;
    if (!symbolName_.empty())
        width += kSymbolSize + kSymbolGap;
    return QSize(width, WorkspaceInspectorChoicePicker::kHeight);
}

QSize WorkspaceInspectorChoiceButton::minimumSizeHint() const {
    // 2 * 12 + 12 = 36 wide, whatever the title, so a pill may be squeezed far below its natural
    // width.
    return QSize(2 * kPadding + 12, WorkspaceInspectorChoicePicker::kHeight);
}

void WorkspaceInspectorChoiceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.42);
    // The half-pixel inset keeps a 1-pixel outline, which is centred on its path, inside the
    // widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Disabling a hovered pill does not end its hover state, so the progress is ignored here.
    const qreal hover = isEnabled() ? hover_->progress() : 0;
    // Halfway through the hover animation the fill is 0.52 + 0.34 * 0.5 = 0.69. A selected pill
    // ignores the hover.
    const qreal fill = isSelected_ ? 0.96 : 0.52 + (0.86 - 0.52) * hover;
    painter.setBrush(withOpacity(Palette::control(), fill));
    if (isSelected_)
        painter.setPen(QPen(withOpacity(Palette::workspaceSelectionBorder(), 0.46), 1));
    else if (hover > 0)
        painter.setPen(QPen(withOpacity(Palette::separator(), 0.48 * hover), 0.5));
    else
        painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(frame, kRadius, kRadius);
    if (hasFocus()) {
        painter.setPen(QPen(Palette::workspaceSelectionBorder(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, kRadius, kRadius);
    }

    const qreal x = contentStart();
    if (!symbolName_.empty()) {
        const QRect target(static_cast<int>(x),
                           static_cast<int>(height() / 2.0 - kSymbolSize / 2.0), kSymbolSize,
                           kSymbolSize);
        Icons::icon(symbolName_, Palette::textPrimary()).paint(&painter, target);
    }
    painter.setPen(Palette::textPrimary());
    painter.setFont(font());
    painter.drawText(titleRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     shownTitle());
}

// Centres symbol and title as one block between the paddings. With a width of 100, a text of 40
// and a symbol, the space is 76 and the block 58, so it starts at 12 + 18 / 2 = 21. A block too
// wide for the space is capped to it and starts at the left padding.
qreal WorkspaceInspectorChoiceButton::contentStart() const {
    const QRectF content = QRectF(rect()).adjusted(kPadding, 0, -kPadding, 0);
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    const int symbolWidth = symbolName_.empty() ? 0 : kSymbolSize + kSymbolGap;
    const qreal total = std::min(content.width(), textWidth + symbolWidth);
    return content.left() + (content.width() - total) / 2;
}

QRectF WorkspaceInspectorChoiceButton::titleRect() const {
    const qreal x = contentStart() + (symbolName_.empty() ? 0 : kSymbolSize + kSymbolGap);
    // The box can come out negative: at the minimum width of 36 with a symbol, 36 - 12 - 30 is -6,
    // which becomes 0.
    return QRectF(x, 0, std::max<qreal>(0, width() - kPadding - x), height());
}

QString WorkspaceInspectorChoiceButton::shownTitle() const {
    // Half a pixel of slack: the box is laid out in whole pixels from the rounded-up advance.
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, titleRect().width() + 0.5);
}

WorkspaceInspectorChoicePicker::WorkspaceInspectorChoicePicker(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Keeps the selected id, even if the new choices lack it. Equal choices leave the existing pills,
// and any focus on them, untouched.
void WorkspaceInspectorChoicePicker::setChoices(std::vector<Choice> choices) {
    if (choices == choices_)
        return;
    choices_ = std::move(choices);
    rebuild();
}

void WorkspaceInspectorChoicePicker::setSelection(const QString& id) {
    if (id == selection_)
        return;
    selection_ = id;
    updateSelectedLooks();
}

// Replaces all pills, so pointers taken earlier from buttons() are no longer valid afterwards.
void WorkspaceInspectorChoicePicker::rebuild() {
    for (auto* button : buttons_)
        delete button;
    buttons_.clear();
    for (const Choice& choice : choices_) {
        auto* button = new WorkspaceInspectorChoiceButton(choice.title, choice.symbolName, this);
        button->setProperty("choiceID", choice.id);
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        buttons_.push_back(button);
        // The handler keeps its own copy of the id and does not refer into choices_.
        const QString id = choice.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            if (id == selection_) {
                updateSelectedLooks();
                return;
            }
            // The selection is stored before the signal, so a listener that reads selection() gets
            // the new id.
            setSelection(id);
            Q_EMIT selectionChanged(id);
        });
    }
    updateSelectedLooks();
    // Placed here because new pills alone do not resize the picker, so no resize event can be
    // counted on.
    layoutPills(width(), true);
    updateGeometry();
    // The pills are made after the controls around the picker; they follow it for Tab.
    orderTabChain(*this);
}

// An id without a pill clears every highlight; pills that share an id light up together.
void WorkspaceInspectorChoicePicker::updateSelectedLooks() {
    for (auto* button : buttons_)
        button->setSelected(button->property("choiceID").toString() == selection_);
}

// Fills rows from the left. Pills of 90, 80 and 60 at width 200: the second ends at 98 + 80 = 178
// and fits, the third would end at 186 + 60 = 246 and moves to y = 46, so the height is 46 + 38 =
// 84. Without pills the height is still one row, 38.
int WorkspaceInspectorChoicePicker::layoutPills(int width, bool apply) const {
    int x = 0;
    int y = 0;
    for (auto* button : buttons_) {
        const int natural = std::max(1, button->sizeHint().width());
        const int pill = wrapsRows_ ? std::min(natural, std::max(1, width)) : natural;
        // The test on x keeps the first pill of a row in place, so no row is left empty.
        if (wrapsRows_ && x > 0 && x + pill > width) {
            x = 0;
            y += kHeight + kSpacing;
        }
        if (apply)
            button->setGeometry(x, y, pill, kHeight);
        x += pill + kSpacing;
    }
    return y + kHeight;
}

void WorkspaceInspectorChoicePicker::setWrapsRows(bool wraps) {
    if (wraps == wrapsRows_)
        return;
    wrapsRows_ = wraps;
    layoutPills(width(), true);
    updateGeometry();
}

int WorkspaceInspectorChoicePicker::rowCount(int width) const {
    // Inverts the height of n rows, n * 38 + (n - 1) * 8: a height of 84 gives 92 / 46 = 2. An
    // empty picker counts as one row.
    return (layoutPills(width, false) + kSpacing) / (kHeight + kSpacing);
}

int WorkspaceInspectorChoicePicker::heightForWidth(int width) const {
    return layoutPills(width, false);
}

// Asks for the width of all pills on a single row; narrower widths are answered by heightForWidth.
QSize WorkspaceInspectorChoicePicker::sizeHint() const {
    int width = 0;
    for (auto* button : buttons_)
        width += button->sizeHint().width() + (width > 0 ? kSpacing : 0);
    return QSize(width, kHeight);
}

QSize WorkspaceInspectorChoicePicker::minimumSizeHint() const {
    // Pills that do not wrap are not narrowed either, so the picker must not go below their full
    // width.
    if (!wrapsRows_)
        return sizeHint();
    int width = 0;
    for (auto* button : buttons_)
        width = std::max(width, button->minimumSizeHint().width());
    return QSize(width, kHeight);
}

void WorkspaceInspectorChoicePicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPills(width(), true);
    // Another layout pass is requested only when the rows at this width need a different height,
    // so a resize that already fits ends here.
    if (heightForWidth(width()) != height())
        updateGeometry();
}

bool WorkspaceInspectorChoicePicker::event(QEvent* event) {
    // A new font or language changes the pills' widths, hence the rows.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutRequest) {
        layoutPills(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

}  // namespace mirel::widgets
