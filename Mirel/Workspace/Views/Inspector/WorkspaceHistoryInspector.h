#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <vector>

#include "Mirel/Workspace/History/WorkspaceHistoryPanelConfiguration.h"

class QVBoxLayout;

namespace mirel::widgets {
class WorkspaceInspectorHoverState;
}

namespace mirel::widgets {
class WorkspaceInspectorTitleDescription;
}

namespace mirel::workspace {

// One journal entry of the history panel: its icon (a flag for the baseline, a dot for a change),
// its title (at most two lines), the time of day and, after the current entry, a redoable tag.
// The current entry is selected and disabled; clicking another jumps to it. Assistive
// technologies see a list item, selected when current.
class WorkspaceHistoryEntryRow final : public QAbstractButton {
    Q_OBJECT
public:
    WorkspaceHistoryEntryRow(WorkspaceHistoryPanelEntry entry, bool isCurrent, bool isRedoable,
                             QWidget* parent = nullptr);

    // Shows another state of the same entry (or a retitled one) without replacing the row.
    void setState(WorkspaceHistoryPanelEntry entry, bool isCurrent, bool isRedoable);

    const WorkspaceHistoryPanelEntry& entry() const { return entry_; }
    bool isCurrent() const { return isCurrent_; }
    bool isRedoable() const { return isRedoable_; }
    // The title as drawn (cut after two lines).
    QStringList titleLines() const;
    QColor titleColor() const;
    QColor iconColor() const;
    QString timeText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Layout;
    void updateAccessibleTexts();
    Layout layoutFor(int width) const;

    WorkspaceHistoryPanelEntry entry_;
    bool isCurrent_;
    bool isRedoable_;
    widgets::WorkspaceInspectorHoverState* hover_ = nullptr;
};

// The Undo or Redo button of the history panel: symbol, title and the shortcut as a hint.
class WorkspaceHistoryActionButton final : public QAbstractButton {
    Q_OBJECT
public:
    WorkspaceHistoryActionButton(std::string titleKey, std::string symbolName, QString shortcutText,
                                 QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string titleKey_;
    std::string symbolName_;
    QString shortcutText_;
    widgets::WorkspaceInspectorHoverState* hover_ = nullptr;
};

// The history inspector: an optional header, the Undo and Redo buttons and the journal entries
// from the baseline to the newest change (or, before there are any, an empty state). It holds no
// state of its own: everything comes from the configuration it is given, and every action goes
// back through it. While a navigation runs every button and row is disabled.
class WorkspaceHistoryInspector final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceHistoryInspector(bool showsHeader, QWidget* parent = nullptr);

    void setConfiguration(WorkspaceHistoryPanelConfiguration configuration);
    const WorkspaceHistoryPanelConfiguration& configuration() const { return configuration_; }

    QAbstractButton& undoButton() const { return *undo_; }
    QAbstractButton& redoButton() const { return *redo_; }
    const std::vector<WorkspaceHistoryEntryRow*>& rows() const { return rows_; }
    bool showsEmptyState() const;

private:
    // Updates the rows in place, keyed by entry identifier, so the list keeps its scroll position
    // and the row under the pointer (or with the focus) stays the same widget.
    void rebuild();

    WorkspaceHistoryPanelConfiguration configuration_;
    widgets::WorkspaceInspectorTitleDescription* header_ = nullptr;
    WorkspaceHistoryActionButton* undo_ = nullptr;
    WorkspaceHistoryActionButton* redo_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    std::vector<WorkspaceHistoryEntryRow*> rows_;
};

}  // namespace mirel::workspace
