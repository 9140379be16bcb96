#include "Mirel/Conversation/Panel/WorkspaceConversationEmptyState.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::conversation {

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
    buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons_->setSpacing(2);
    std::vector<QPushButton*> created;
    for (const auto& suggestion : suggestions()) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(suggestion.id));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(28);
        button->setFont(widgets::Typography::font(11.5));
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; padding: 0 6px; border: none; "
                           "border-radius: 6px; background: transparent; } "
                           "QPushButton:hover { color: %2; background: %3; } "
                           "QPushButton:pressed { color: %2; }")
                .arg(widgets::Palette::textSecondary().name(),
                     widgets::Palette::workspaceAccent().name(),
                     QStringLiteral("rgba(%1,%2,%3,158)")
                         .arg(widgets::Palette::control().red())
                         .arg(widgets::Palette::control().green())
                         .arg(widgets::Palette::control().blue())));
        const std::string promptKey = suggestion.promptKey;
        connect(button, &QPushButton::clicked, this, [this, promptKey] {
            if (onSelectSuggestion_) {
                onSelectSuggestion_(widgets::localized(promptKey));
            }
        });
        buttons_->addWidget(button, 0, Qt::AlignCenter);
        created.push_back(button);
    }
    auto* holder = new QHBoxLayout;
    holder->addStretch(1);
    holder->addLayout(buttons_);
    holder->addStretch(1);
    layout->addLayout(holder);
    layout->addStretch(1);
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
