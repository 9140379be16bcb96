#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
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
}

void WorkspaceInspectorChoiceButton::setSelected(bool selected) {
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    // The selected state is what assistive technologies read as "checked".
    setCheckable(true);
    setChecked(selected);
    update();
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
    return QSize(2 * kPadding + 12, WorkspaceInspectorChoicePicker::kHeight);
}

void WorkspaceInspectorChoiceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.42);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal hover = isEnabled() ? hover_->progress() : 0;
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

qreal WorkspaceInspectorChoiceButton::contentStart() const {
    const QRectF content = QRectF(rect()).adjusted(kPadding, 0, -kPadding, 0);
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    const int symbolWidth = symbolName_.empty() ? 0 : kSymbolSize + kSymbolGap;
    const qreal total = std::min(content.width(), textWidth + symbolWidth);
    return content.left() + (content.width() - total) / 2;
}

QRectF WorkspaceInspectorChoiceButton::titleRect() const {
    const qreal x = contentStart() + (symbolName_.empty() ? 0 : kSymbolSize + kSymbolGap);
    return QRectF(x, 0, std::max<qreal>(0, width() - kPadding - x), height());
}

QString WorkspaceInspectorChoiceButton::shownTitle() const {
    // Half a pixel of slack: the box is laid out in whole pixels from the rounded-up advance.
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, titleRect().width() + 0.5);
}

WorkspaceInspectorChoicePicker::WorkspaceInspectorChoicePicker(QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), strip_(new QWidget) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    scroll_->viewport()->setAutoFillBackground(false);
    strip_->setAutoFillBackground(false);
    stripLayout_ = new QHBoxLayout(strip_);
    stripLayout_->setContentsMargins(0, 0, 0, 0);
    stripLayout_->setSpacing(8);
    stripLayout_->setSizeConstraint(QLayout::SetFixedSize);
    scroll_->setWidget(strip_);
}

void WorkspaceInspectorChoicePicker::setChoices(std::vector<Choice> choices) {
    if (choices == choices_)
        return;
    choices_ = std::move(choices);
    rebuild();
    reveal(selection_, false);
}

void WorkspaceInspectorChoicePicker::setSelection(const QString& id) {
    if (id == selection_)
        return;
    selection_ = id;
    updateSelectedLooks();
    reveal(id, true);
}

void WorkspaceInspectorChoicePicker::rebuild() {
    for (auto* button : buttons_)
        delete button;
    buttons_.clear();
    for (const Choice& choice : choices_) {
        auto* button = new WorkspaceInspectorChoiceButton(choice.title, choice.symbolName, strip_);
        button->setProperty("choiceID", choice.id);
        stripLayout_->addWidget(button);
        buttons_.push_back(button);
        const QString id = choice.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            if (id == selection_) {
                updateSelectedLooks();
                return;
            }
            setSelection(id);
            Q_EMIT selectionChanged(id);
        });
    }
    strip_->adjustSize();
    updateSelectedLooks();
}

void WorkspaceInspectorChoicePicker::updateSelectedLooks() {
    for (auto* button : buttons_)
        button->setSelected(button->property("choiceID").toString() == selection_);
}

int WorkspaceInspectorChoicePicker::revealPosition(const QString& id) const {
    for (auto* button : buttons_) {
        if (button->property("choiceID").toString() != id)
            continue;
        const int centre = button->geometry().center().x();
        const int target = centre - scroll_->viewport()->width() / 2;
        return std::clamp(target, 0, scroll_->horizontalScrollBar()->maximum());
    }
    return scroll_->horizontalScrollBar()->value();
}

void WorkspaceInspectorChoicePicker::reveal(const QString& id, bool animated) {
    const bool known =
        std::any_of(choices_.begin(), choices_.end(), [&](const Choice& c) { return c.id == id; });
    if (!known)
        return;
    strip_->adjustSize();
    QScrollBar* bar = scroll_->horizontalScrollBar();
    const int target = revealPosition(id);
    if (animated && !Motion::isReduced() && isVisible()) {
        auto* animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(Motion::kInteractionMilliseconds);
        animation->setEasingCurve(Motion::easeOut());
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        bar->setValue(target);
    }
}

void WorkspaceInspectorChoicePicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reveal(selection_, false);
}

void WorkspaceInspectorChoicePicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reveal(selection_, false);
}

}  // namespace mirel::widgets
