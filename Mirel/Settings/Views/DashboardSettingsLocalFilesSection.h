#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace mirel::settings {

class DashboardSettingsListRow;
class DashboardSettingsModel;

// The "Local Files" card: where the project library lives (and moving it), the space the
// projects take, the preview cache with its clearing, and showing the library folder in the file
// manager; one status line below reports the outcome of those actions.
class DashboardSettingsLocalFilesSection final : public QWidget {
public:
    explicit DashboardSettingsLocalFilesSection(DashboardSettingsModel& settings,
                                                QWidget* parent = nullptr);

    // The status line's text and whether it is a failure (for tests).
    QString statusText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void requestFolderSelection();
    void presentFolderPicker();

    DashboardSettingsModel& settings_;
    DashboardSettingsListRow* folderRow_;
    QWidget* folderBusy_;
    QLabel* folderPath_;
    QLabel* folderAction_;
    QWidget* storageBusy_;
    QLabel* storageValue_;
    QPushButton* refreshButton_;
    QLabel* cacheValue_;
    QPushButton* clearButton_;
    DashboardSettingsListRow* finderRow_;
    QLabel* status_;
};

}  // namespace mirel::settings
