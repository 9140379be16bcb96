#pragma once

#include <QAbstractButton>
#include <optional>
#include <string>

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceLibraryIntent.h"

namespace mirel::widgets {
class InteractionAnimation;
}

namespace mirel::workspace {

// One large command button of the device inspector: symbol, title, and, for a button that toggles
// the library panel, a chevron (up while the panel is open for it). Colours follow its state:
// disabled, destructive (full strength and a faint tint while hovered), expanded (accent fill and
// a 1-pixel selection border), hovered, or plain. Pressed it shrinks to 0.985 at 78 % opacity.
// Hover changes ease out over 0.16 s and press changes over 0.1 s.
class WorkspaceDeviceActionButton final : public QAbstractButton {
    Q_OBJECT
public:
    WorkspaceDeviceActionButton(std::string titleKey, std::string symbolName, std::string helpKey,
                                bool isDestructive, QWidget* parent = nullptr);

    void setExpanded(std::optional<bool> expanded);
    std::optional<bool> isExpanded() const { return expanded_; }
    void setHelpKey(std::string helpKey);
    const std::string& helpKey() const { return helpKey_; }
    bool isDestructive() const { return isDestructive_; }
    bool isHovering() const { return isHovering_; }
    // The chevron drawn now: "chevron.up", "chevron.down" or none.
    std::optional<std::string> chevronSymbol() const;

    struct Look {
        QColor foreground;
        QColor background;
        QColor border;
        qreal borderWidth = 0.5;
        friend bool operator==(const Look&, const Look&) = default;
    };
    static Look look(bool enabled, bool destructive, bool expanded, bool hovered);
    Look currentLook() const;
    // The look drawn now: between the plain and the hovered look while the hover eases.
    Look paintedLook() const;
    // How far the press feedback has gone, 0 (released) to 1 (pressed).
    qreal pressProgress() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTexts();

    std::string titleKey_;
    std::string symbolName_;
    std::string helpKey_;
    bool isDestructive_;
    std::optional<bool> expanded_;
    bool isHovering_ = false;
    widgets::InteractionAnimation* hover_ = nullptr;
    widgets::InteractionAnimation* press_ = nullptr;
};

// Add and Replace, which open the device library for that purpose.
class WorkspaceDevicePrimaryActionRow final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceDevicePrimaryActionRow(QWidget* parent = nullptr);
    void update(bool canAdd, bool canReplace,
                std::optional<WorkspaceDeviceLibraryIntent> activeLibraryIntent);
    WorkspaceDeviceActionButton& addButton() const { return *add_; }
    WorkspaceDeviceActionButton& replaceButton() const { return *replace_; }

Q_SIGNALS:
    void addClicked();
    void replaceClicked();

private:
    WorkspaceDeviceActionButton* add_;
    WorkspaceDeviceActionButton* replace_;
};

// Duplicate and Delete.
class WorkspaceDeviceMaintenanceActionRow final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceDeviceMaintenanceActionRow(QWidget* parent = nullptr);
    void update(bool canDuplicate, bool canRemove, int deviceCount);
    WorkspaceDeviceActionButton& duplicateButton() const { return *duplicate_; }
    WorkspaceDeviceActionButton& deleteButton() const { return *delete_; }

Q_SIGNALS:
    void duplicateClicked();
    void removeClicked();

private:
    WorkspaceDeviceActionButton* duplicate_;
    WorkspaceDeviceActionButton* delete_;
};

}  // namespace mirel::workspace
