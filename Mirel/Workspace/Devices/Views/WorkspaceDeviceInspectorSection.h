#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceLibraryIntent.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mirel::widgets {
class WorkspaceKeyKeeper;
}

namespace mirel::workspace {

class WorkspaceDeviceAppearanceControls;
class WorkspaceDeviceComposition;
class WorkspaceDeviceLayoutControls;
class WorkspaceDeviceLibraryPanel;
class WorkspaceDeviceMaintenanceActionRow;
class WorkspaceDeviceModel;
class WorkspaceDevicePrimaryActionRow;
class WorkspaceDeviceScreenMediaControls;
class WorkspaceSelectedDeviceControls;

// One row of the device list: the instance's name and variant (and the model's load failure),
// selected look, its screen media buttons and the canvas's loading indicator.
class WorkspaceDeviceRow final : public QWidget {
    Q_OBJECT
public:
    WorkspaceDeviceRow(WorkspaceDeviceComposition& composition, std::string instanceID,
                       QWidget* parent = nullptr);
    void refresh();
    const std::string& instanceID() const { return instanceID_; }
    bool isSelected() const { return isSelected_; }
    QPushButton& selectButton() const { return *select_; }
    WorkspaceDeviceScreenMediaControls& mediaControls() const { return *media_; }
    QString variantText() const;
    QString failureText() const;
    // "loading", "failed" or empty.
    QString indicatorState() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspaceDeviceComposition& composition_;
    std::string instanceID_;
    bool isSelected_ = false;
    QPushButton* select_;
    QLabel* name_;
    QLabel* variant_;
    QLabel* failure_;
    WorkspaceDeviceScreenMediaControls* media_;
    QLabel* indicator_;
    QWidget* spinner_;  // inside the indicator while the model loads
};

// The device page of the workspace inspector: the appearance controls, the add and replace
// buttons with the device library panel between them and the duplicate and delete buttons, the
// layout controls, the device list, the selected device's controls and a status line with the
// last device failure. While on screen it keeps the catalog summaries of the scene's devices
// current (refreshing whenever the set of catalog devices changes).
class WorkspaceDeviceInspectorSection final : public QWidget {
    Q_OBJECT
public:
    WorkspaceDeviceInspectorSection(WorkspaceDeviceComposition& composition, bool showsHeader,
                                    QWidget* parent = nullptr);
    ~WorkspaceDeviceInspectorSection() override;

    // "3/8": the scene's devices out of its capacity.
    static QWidget* makeDeviceCount(WorkspaceDeviceModel& model);

    WorkspaceDeviceModel& model() const { return model_; }
    void toggleLibrary(WorkspaceDeviceLibraryIntent intent);
    void setLibraryIntent(std::optional<WorkspaceDeviceLibraryIntent> intent);
    const std::optional<WorkspaceDeviceLibraryIntent>& libraryIntent() const {
        return libraryIntent_;
    }
    WorkspaceDeviceLibraryPanel* libraryPanel() const { return library_; }
    WorkspaceDevicePrimaryActionRow& primaryActions() const { return *primary_; }
    WorkspaceDeviceMaintenanceActionRow& maintenanceActions() const { return *maintenance_; }
    WorkspaceSelectedDeviceControls& selectedControls() const { return *selected_; }
    WorkspaceDeviceLayoutControls& layoutControls() const { return *layout_; }
    WorkspaceDeviceAppearanceControls& appearanceControls() const { return *appearance_; }
    std::vector<WorkspaceDeviceRow*> rows() const;
    QWidget& emptyState() const { return *empty_; }
    QWidget& status() const { return *status_; }
    QAbstractButton& dismissButton() const { return *dismiss_; }
    QString selectAccessibilityLabel(const std::string& instanceID) const;

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the focus onto the section while a control of it cannot hold it, with a reason that
    // scrolls nothing: the inspector stays where the person had it.
    void holdFocus();
    // The control the focus goes back to: the one it was taken from, else Add.
    QWidget* heldControl() const;
    // Ends the hold: no control is named to the window's commands, no key is kept.
    void endHold();
    void refreshSummaries();
    void rebuildRows();
    void updateInputGate();
    // Scrolls the enclosing inspector so a newly shown failure is in view where the user acted.
    void revealStatus();
    // A new failure stays in view while the controls above it settle (a newly selected device's
    // controls grow in after the failure arrived), until the user scrolls, clicks or types.
    void keepStatusInView();
    void stopKeepingStatusInView();
    void queueReveal();
    static void fadeLibraryPanel(QWidget& panel, bool entering);

    WorkspaceDeviceComposition& composition_;
    WorkspaceDeviceModel& model_;
    bool showsHeader_;
    std::optional<WorkspaceDeviceLibraryIntent> libraryIntent_;
    std::vector<std::string> summaryIDs_;
    bool isShown_ = false;
    QVBoxLayout* actionsLayout_ = nullptr;
    WorkspaceDeviceAppearanceControls* appearance_ = nullptr;
    WorkspaceDevicePrimaryActionRow* primary_ = nullptr;
    WorkspaceDeviceLibraryPanel* library_ = nullptr;
    // The focus was in the library when it closed, or on a control disabled while a change saves:
    // it waits on the section (which keeps the keys pressed meanwhile, and gives them to the
    // control they were meant for) and goes back to that control once it can take it again (a
    // field the change was typed into), else to Add once Add can take it.
    std::unique_ptr<widgets::WorkspaceKeyKeeper> keeper_;
    QPointer<QWidget> focusReturn_;
    WorkspaceDeviceMaintenanceActionRow* maintenance_ = nullptr;
    WorkspaceDeviceLayoutControls* layout_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* empty_ = nullptr;
    std::vector<std::string> rowIDs_;
    std::vector<WorkspaceDeviceRow*> rows_;
    WorkspaceSelectedDeviceControls* selected_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* statusText_ = nullptr;
    QAbstractButton* dismiss_ = nullptr;
    QWidget* shield_ = nullptr;
    bool keepsStatusInView_ = false;
    bool revealQueued_ = false;
    // Set as the section is destroyed: its controls go first, and nothing of it answers them.
    bool closing_ = false;
};

}  // namespace mirel::workspace
