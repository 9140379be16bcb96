#pragma once

#include <QToolButton>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Agent/Runtime/RuntimeContract.h"

class QMenu;
class QTimer;

namespace mirel::widgets {
class InteractionAnimation;
}

namespace mirel::conversation {

class WorkspaceConversationModel;

// The composer's model button: the selected (or default) model's name; pressing it opens a menu of
// the provider's models in which the selected model carries a submenu of its reasoning efforts.
// Hidden without a catalogue or while the conversation cannot be opened; disabled during a turn.
class WorkspaceConversationModelPicker final : public QToolButton {
    Q_OBJECT
public:
    explicit WorkspaceConversationModelPicker(WorkspaceConversationModel& model,
                                              QWidget* parent = nullptr);
    // "Minimal", "Low", "Medium", "High", "Very high", or the identifier in title case.
    static QString effortTitle(const QString& effort);
    // The effort a model's submenu ticks.
    static std::optional<std::string> effectiveReasoningEffort(
        const agent::AgentRuntimeModel& model, const std::optional<std::string>& selectedModelID,
        const std::optional<std::string>& selectedEffort);
    // Builds the menu the button opens (exposed for tests).
    QMenu* buildMenu();
    // Where the menu's top-left corner opens, in the button's coordinates: 8 above its bottom
    // edge, so the menu overlaps the button slightly.
    QPoint menuOrigin() const { return {0, height() - 8}; }
    // The hover background's progress (0 to 1).
    qreal hoverProgress() const;
    // Whether presses are ignored now: for a moment after the button is shown, enabled or moved.
    // When a turn ends the button takes the Stop button's place, and a second press meant for
    // Stop must not open the menu.
    bool ignoresPresses() const;
    static constexpr int kPressGuardMilliseconds = 700;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The second press of a double click does nothing: when a turn ends the button moves into
    // the Stop button's place, and a double click on Stop would otherwise open the menu.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    WorkspaceConversationModel& model_;
    widgets::InteractionAnimation* hover_;
    QTimer* pressGuard_;
    bool ignoredPress_ = false;  // the release of an ignored press is ignored too
    std::vector<agent::AgentRuntimeModel> lastCatalog_;
};

}  // namespace mirel::conversation
