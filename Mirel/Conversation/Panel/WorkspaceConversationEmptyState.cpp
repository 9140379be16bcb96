/*
 * Shows a centred title with suggestion buttons beneath it, and passes the chosen suggestion's
 * localized prompt to a callback. The buttons are built from one static list, and their captions
 * are filled in by a localization callback that pairs list and buttons by index. Each button
 * paints itself from two animation values, one for hover and one for press, which its events drive
 * between 0 and 1. On every resize the row is measured against the available width and laid out
 * either side by side or stacked.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationEmptyState.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::conversation {

// Events only set animation targets; each value change then requests a repaint, and `paintEvent`
// reads the current values. Both animations are children of the button and go with it.
WorkspaceConversationSuggestionButton::WorkspaceConversationSuggestionButton(QWidget* parent)
    : QPushButton(parent),
      hover_(new widgets::InteractionAnimation(0, this)),
      press_(new widgets::InteractionAnimation(0, 100, widgets::Motion::easeOut(), this)) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFont(widgets::Typography::font(11.5));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (auto* animation : {hover_, press_}) {
        connect(animation, &widgets::InteractionAnimation::valueChanged, this,
                qOverload<>(&QWidget::update));
    }
    connect(this, &QAbstractButton::pressed, this, [this] { press_->animateTo(1); });
    connect(this, &QAbstractButton::released, this, [this] { press_->animateTo(0); });
}

qreal WorkspaceConversationSuggestionButton::pressProgress() const {
    return press_->value();
}

// Runs linearly from 1 down to `kPressedScale`, so a half-finished press gives the midpoint of the
// two. With reduced motion the label keeps its size, and the press still shows through
// `labelOpacity`.
qreal WorkspaceConversationSuggestionButton::labelScale() const {
    return widgets::Motion::isReduced() ? 1.0 : 1 - (1 - kPressedScale) * press_->value();
}

qreal WorkspaceConversationSuggestionButton::labelOpacity() const {
    return 1 - (1 - kPressedOpacity) * press_->value();
}

// The 12 is the 6-point inset on each side that `paintEvent` leaves around the text, so the two
// must change together. A caption 80 wide gives a button 92 wide. The Fixed size policy makes this
// hint the actual size in a layout.
QSize WorkspaceConversationSuggestionButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 12, std::max(28, metrics.height())};
}

void WorkspaceConversationSuggestionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal hover = hover_->value();
    if (hover > 0) {
        QColor fill = widgets::Palette::control();
        // Multiplies the palette colour's own alpha instead of replacing it: an opaque colour at
        // half hover is drawn at 0.31.
        fill.setAlphaF(fill.alphaF() * 0.62 * hover);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, fill);
    }
    const QColor idle = widgets::Palette::textSecondary();
    const QColor accent = widgets::Palette::workspaceAccent();
    // Blends each channel, alpha included, by the hover value: from 0.2 to 0.6 at half hover gives
    // 0.4.
    const auto mix = [hover](qreal from, qreal to) { return from + (to - from) * hover; };
    const QColor colour =
        QColor::fromRgbF(mix(idle.redF(), accent.redF()), mix(idle.greenF(), accent.greenF()),
                         mix(idle.blueF(), accent.blueF()), mix(idle.alphaF(), accent.alphaF()));
    painter.setOpacity(labelOpacity());
    const QPointF centre = QRectF(rect()).center();
    // Moving the origin to the centre and back makes the label shrink in place; scaling alone
    // would pull it towards the top left corner. The hover fill is already painted, so it neither
    // shrinks nor fades.
    painter.translate(centre);
    painter.scale(labelScale(), labelScale());
    painter.translate(-centre);
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void WorkspaceConversationSuggestionButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    hovering_ = true;
    hover_->animateTo(1);
}

void WorkspaceConversationSuggestionButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    hovering_ = false;
    hover_->animateTo(0);
}

// The order here is the order of the buttons. `title` and `promptKey` are localization keys, not
// text to show, while `id` becomes the button's object name.
const std::vector<WorkspaceConversationEmptyState::Suggestion>&
WorkspaceConversationEmptyState::suggestions() {
    static const std::vector<Suggestion> list = {
        {"inspect", "workspace.conversation.suggestion.inspect.title",
         "workspace.conversation.suggestion.inspect"},
        {"camera-animation", "workspace.conversation.suggestion.cameraAnimation.title",
         "workspace.conversation.suggestion.cameraAnimation"},
        {"preview", "workspace.conversation.suggestion.preview.title",
         "workspace.conversation.suggestion.preview"},
    };
    return list;
}

WorkspaceConversationEmptyState::WorkspaceConversationEmptyState(
    std::function<void(const QString&)> onSelectSuggestion, QWidget* parent)
    : QWidget(parent), onSelectSuggestion_(std::move(onSelectSuggestion)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto* title = new QLabel(this);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setFont(widgets::Typography::font(15, QFont::Medium));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, widgets::Palette::textPrimary());
    title->setPalette(palette);
    layout->addWidget(title);
    // Created without a parent; `addLayout` below gives it an owner. It is kept as a member so
    // that its direction can be switched later.
    buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons_->setSpacing(2);
    std::vector<WorkspaceConversationSuggestionButton*> created;
    for (const auto& suggestion : suggestions()) {
        auto* button = new WorkspaceConversationSuggestionButton(this);
        button->setObjectName(QString::fromLatin1(suggestion.id));
        // The key is kept and looked up on click, so the prompt is not fixed when the button is
        // built.
        const std::string promptKey = suggestion.promptKey;
        connect(button, &QPushButton::clicked, this, [this, promptKey] {
            if (onSelectSuggestion_) {
                onSelectSuggestion_(widgets::localized(promptKey));
            }
        });
        buttons_->addWidget(button, 0, Qt::AlignCenter);
        created.push_back(button);
    }
    // Equal stretches on both sides keep the buttons centred in the row as well as in the stack.
    auto* holder = new QHBoxLayout;
    holder->addStretch(1);
    holder->addLayout(buttons_);
    holder->addStretch(1);
    layout->addLayout(holder);
    layout->addStretch(1);
    // `created` is captured by value because the local vector is gone once the constructor
    // returns. Its order must match `suggestions()`, since the index selects the caption.
    widgets::Localization::shared().track(this, [title, created] {
        title->setText(widgets::localized("workspace.conversation.empty.title"));
        for (std::size_t index = 0; index < created.size(); ++index) {
            const QString text = widgets::localized(suggestions()[index].title);
            created[index]->setText(text);
            created[index]->setAccessibleName(text);
        }
    });
}

bool WorkspaceConversationEmptyState::isStacked() const {
    return buttons_->direction() == QBoxLayout::TopToBottom;
}

// Adds 2 for spacing to each button's width and compares the sum with the width less the two
// 8-point side margins. Buttons of 100, 120 and 90 total 316, so they sit in a row from a width of
// 332 and stack at 331.
void WorkspaceConversationEmptyState::updateDirection() {
    int total = 0;
    for (int index = 0; index < buttons_->count(); ++index) {
        if (QWidget* widget = buttons_->itemAt(index)->widget()) {
            total += widget->sizeHint().width() + 2;
        }
    }
    buttons_->setDirection(total <= width() - 16 ? QBoxLayout::LeftToRight
                                                 : QBoxLayout::TopToBottom);
}

void WorkspaceConversationEmptyState::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateDirection();
}

}  // namespace mirel::conversation
