/*
 * Shows the current model as a flat button and opens a menu of models and their reasoning efforts.
 * The model object holds the selection: menu actions write to it, and its change signal leads back
 * to refresh, which updates text, visibility and enabled state. A short timer, restarted whenever
 * the button appears, moves or is enabled again, makes it swallow mouse presses for a moment. The
 * hover background is painted here from an animated value between 0 and 1.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationModelPicker.h"

#include <QAction>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationMenuLook.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::conversation {

// Known IDs are matched without regard to case and get a localised title; others are turned into
// readable words.
QString WorkspaceConversationModelPicker::effortTitle(const QString& effort) {
    const QString lower = effort.toLower();
    if (lower == QStringLiteral("minimal"))
        return widgets::localized("workspace.conversation.effort.minimal");
    if (lower == QStringLiteral("low"))
        return widgets::localized("workspace.conversation.effort.low");
    if (lower == QStringLiteral("medium"))
        return widgets::localized("workspace.conversation.effort.medium");
    if (lower == QStringLiteral("high"))
        return widgets::localized("workspace.conversation.effort.high");
    if (lower == QStringLiteral("xhigh") || lower == QStringLiteral("very_high") ||
        lower == QStringLiteral("very-high")) {
        return widgets::localized("workspace.conversation.effort.veryHigh");
    }
    // Underscores separate words and each is capitalised: "ultra_FAST" becomes "Ultra Fast".
    // Hyphens are kept, so "ultra-fast" becomes "Ultra-fast".
    QStringList words = QString(effort).replace('_', ' ').split(' ');
    for (QString& word : words) {
        if (!word.isEmpty()) {
            word = word.left(1).toUpper() + word.mid(1).toLower();
        }
    }
    return words.join(' ');
}

// Tells which effort the menu ticks for a model. The stored effort counts only for the selected
// model and only if that model lists it; otherwise the model's default is used, then its first
// listed effort, then none.
std::optional<std::string> WorkspaceConversationModelPicker::effectiveReasoningEffort(
    const agent::AgentRuntimeModel& model, const std::optional<std::string>& selectedModelID,
    const std::optional<std::string>& selectedEffort) {
    if (selectedModelID == model.id && selectedEffort &&
        std::any_of(model.supportedReasoningEfforts.begin(), model.supportedReasoningEfforts.end(),
                    [&](const auto& e) { return e.id == *selectedEffort; })) {
        return selectedEffort;
    }
    if (model.defaultReasoningEffort) {
        return model.defaultReasoningEffort;
    }
    if (!model.supportedReasoningEfforts.empty()) {
        return model.supportedReasoningEfforts.front().id;
    }
    return std::nullopt;
}

WorkspaceConversationModelPicker::WorkspaceConversationModelPicker(
    WorkspaceConversationModel& model, QWidget* parent)
    : QToolButton(parent),
      model_(model),
      hover_(new widgets::InteractionAnimation(0, this)),
      pressGuard_(new QTimer(this)) {
    // Single shot, so each start opens one window of ignored presses, and a start during that
    // window extends it.
    pressGuard_->setSingleShot(true);
    pressGuard_->setInterval(kPressGuardMilliseconds);
    setObjectName(QStringLiteral("conversation.modelPicker"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Mirroring the layout puts the chevron to the right of the model's name.
    setLayoutDirection(Qt::RightToLeft);
    setAutoRaise(true);
    setFixedHeight(26);
    setCursor(Qt::ArrowCursor);
    setFont(widgets::Typography::font(12));
    setIcon(widgets::Icons::icon("chevron.down", widgets::Palette::textTertiary()));
    setIconSize(QSize(9, 9));
    // The style draws only the label; the hover background is painted here so that it eases.
    // The colour keeps its alpha: the secondary text colour is translucent.
    const QColor text = widgets::Palette::textSecondary();
    setStyleSheet(QStringLiteral("QToolButton { color: rgba(%1, %2, %3, %4); padding: 0 7px; "
                                 "border: none; background: transparent; }")
                      .arg(text.red())
                      .arg(text.green())
                      .arg(text.blue())
                      .arg(text.alphaF(), 0, 'f', 3));
    connect(hover_, &widgets::InteractionAnimation::valueChanged, this,
            qOverload<>(&QWidget::update));
    connect(this, &QToolButton::clicked, this, [this] {
        // A click that arrives once a turn is running or the button is hidden opens no menu.
        if (model_.isTurnActive() || !isVisible()) {
            return;
        }
        // Shown without a nested event loop: the picker may go while the menu shows (its panel
        // rebuilt), taking the menu with it; the menu is deleted once it hides, after the action
        // chosen in it ran.
        QMenu* menu = buildMenu();
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        menu->popup(mapToGlobal(menuOrigin()));
    });
    connect(&model_, &WorkspaceConversationModel::changed, this,
            &WorkspaceConversationModelPicker::refresh);
    // The signal reports later changes only, so the initial state is read here.
    refresh();
}

QMenu* WorkspaceConversationModelPicker::buildMenu() {
    auto* menu = new QMenu(this);
    applyConversationMenuLook(*menu);
    // Falls back to the default model, the same one refresh shows on the button, so ticks and
    // label agree.
    const auto selected = model_.selectedModel() ? model_.selectedModel() : model_.defaultModel();
    const std::optional<std::string> selectedID =
        selected ? std::optional(selected->id) : std::nullopt;
    const auto effort = model_.selectedReasoningEffort();
    for (const auto& runtimeModel : model_.catalog()) {
        const QString name = QString::fromStdString(runtimeModel.displayName);
        // Copied for the actions' lambdas, which run long after this loop's catalogue copy is
        // gone.
        const std::string modelID = runtimeModel.id;
        if (runtimeModel.supportedReasoningEfforts.empty()) {
            QAction* action = menu->addAction(name);
            connect(action, &QAction::triggered, this,
                    [this, modelID] { model_.selectModel(modelID); });
            continue;
        }
        // Every model with efforts is chosen through one of them.
        QMenu* efforts = menu->addMenu(name);
        QAction* header =
            efforts->addAction(widgets::localized("workspace.conversation.effort.header"));
        // Disabled because it serves as a title and cannot be chosen.
        header->setEnabled(false);
        const auto ticked = effectiveReasoningEffort(runtimeModel, selectedID, effort);
        for (const auto& supported : runtimeModel.supportedReasoningEfforts) {
            QAction* action = efforts->addAction(effortTitle(QString::fromStdString(supported.id)));
            action->setCheckable(true);
            // The selected model ticks the stored effort; any other its default or first one.
            action->setChecked(ticked == supported.id);
            const std::string effortID = supported.id;
            connect(action, &QAction::triggered, this, [this, modelID, effortID] {
                // The model goes first: selectModel resets the effort to that model's fallback,
                // and selectReasoningEffort checks against the selected model. In the other order
                // the effort would be judged by the old model and then overwritten.
                model_.selectModel(modelID);
                model_.selectReasoningEffort(effortID);
            });
        }
    }
    return menu;
}

qreal WorkspaceConversationModelPicker::hoverProgress() const {
    return hover_->value();
}

void WorkspaceConversationModelPicker::paintEvent(QPaintEvent* event) {
    if (hover_->value() > 0) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = widgets::Palette::control();
        // The animation scales the palette colour's own alpha: halfway through, at 0.5, the fill
        // has 0.48 * 0.5 = 0.24 of it.
        fill.setAlphaF(fill.alphaF() * 0.48 * hover_->value());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(path, fill);
    }
    // Drawn last so that the label lies on top of the hover fill.
    QToolButton::paintEvent(event);
}

void WorkspaceConversationModelPicker::enterEvent(QEnterEvent* event) {
    QToolButton::enterEvent(event);
    hover_->animateTo(isEnabled() ? 1 : 0);
}

// Qt delivers the second press of a double click here, and the default handling would treat it as
// another press; accepting it without more keeps a double click to one activation.
void WorkspaceConversationModelPicker::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

bool WorkspaceConversationModelPicker::ignoresPresses() const {
    return pressGuard_->isActive();
}

// The decision is remembered for the matching release, because the guard may run out while the
// button is held down.
void WorkspaceConversationModelPicker::mousePressEvent(QMouseEvent* event) {
    ignoredPress_ = ignoresPresses();
    if (ignoredPress_) {
        event->accept();
        return;
    }
    QToolButton::mousePressEvent(event);
}

void WorkspaceConversationModelPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (ignoredPress_) {
        // Cleared with the release, so the next press is judged afresh.
        ignoredPress_ = false;
        event->accept();
        return;
    }
    QToolButton::mouseReleaseEvent(event);
}

// Starts the guard as the button appears, so a press already under way towards this spot does not
// open the menu.
void WorkspaceConversationModelPicker::showEvent(QShowEvent* event) {
    QToolButton::showEvent(event);
    pressGuard_->start();
}

// A moved button may land under the pointer, hence the same guard as on showing.
void WorkspaceConversationModelPicker::moveEvent(QMoveEvent* event) {
    QToolButton::moveEvent(event);
    pressGuard_->start();
}

void WorkspaceConversationModelPicker::leaveEvent(QEvent* event) {
    QToolButton::leaveEvent(event);
    hover_->animateTo(0);
}

void WorkspaceConversationModelPicker::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    // Qt sends no new enter event when the button is enabled under a resting pointer, so the hover
    // state is worked out again here; disabling fades it out.
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled()) {
            pressGuard_->start();
        }
        hover_->animateTo(isEnabled() && underMouse() ? 1 : 0);
    }
}

// Brings the button in line with the model; it runs once on construction and then on each change
// signal.
void WorkspaceConversationModelPicker::refresh() {
    const auto catalog = model_.catalog();
    if (catalog != lastCatalog_) {
        // Stored before synchronizing, which may itself signal a change and so re-enter this
        // method: the nested call then finds the catalogue unchanged and does not synchronize
        // again.
        lastCatalog_ = catalog;
        model_.synchronizeProviderCatalog();
    }
    // Without a conversation to open or any model to offer, the button is hidden entirely.
    const bool shows = model_.canOpenConversation() && !catalog.empty();
    setVisible(shows);
    const auto shown = model_.selectedModel() ? model_.selectedModel() : model_.defaultModel();
    setText(shown ? QString::fromStdString(shown->displayName) : QString());
    // The model cannot be switched while a turn runs; the end of the turn enables the button again
    // through changeEvent, which restarts the guard.
    setEnabled(!model_.isTurnActive());
}

}  // namespace mirel::conversation
