#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

class QLabel;

namespace mirel::widgets {
class ActivitySpinner;
class SwitchToggle;
class WorkspaceInspectorChoicePicker;
class WorkspaceInspectorSlider;
}  // namespace mirel::widgets

namespace mirel::workspace {

class WorkspaceAudioModel;
class WorkspaceInspectorImportStatus;

// The wide button of the audio section (add, play/stop, remove, open folder): a symbol and a
// title, accent or primary coloured, at least 40 high, on a rounded control fill that brightens
// while hovered; drawn at 42 % while disabled.
class WorkspaceAudioActionButton final : public QAbstractButton {
    Q_OBJECT
public:
    WorkspaceAudioActionButton(const QString& title, std::string symbolName, bool accent,
                               QWidget* parent = nullptr);

    void setContent(const QString& title, const std::string& symbolName);
    const std::string& symbolName() const { return symbolName_; }
    bool isHovering() const { return isHovering_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::string symbolName_;
    bool accent_;
    bool isHovering_ = false;
};

// The audio inspector: the music catalog and the user's folder as rows of choices, then either
// the import button or, once the project has a track, its preview button, mute switch, volume
// slider and remove button, then a status row while a track is added or saved. Everything shown
// is read from the workspace's audio model; every control calls one of its operations. Showing
// the section loads the catalog and the user's folder once; the application becoming active
// reads the user's folder again while it is selected.
class WorkspaceAudioSection final : public QWidget {
    Q_OBJECT
public:
    // Asks for one audio file over `parent` and calls `chosen` with it; nothing when cancelled.
    using FileChooser = std::function<void(
        QWidget* parent, std::function<void(const std::filesystem::path&)> chosen)>;

    explicit WorkspaceAudioSection(WorkspaceAudioModel& model, QWidget* parent = nullptr);

    // The Open dialog's filters: every accepted audio type at once first, then one per type.
    static QStringList audioDialogNameFilters();
    // Replaces the system file dialog (tests).
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // Runs the import button's action.
    void chooseAudioFile();

    QWidget& catalogBlock() const { return *catalogBlock_; }
    widgets::WorkspaceInspectorChoicePicker& categoryRow() const { return *categories_; }
    widgets::WorkspaceInspectorChoicePicker& trackRow() const { return *tracks_; }
    QWidget& userLibraryEmptyState() const { return *emptyState_; }
    WorkspaceAudioActionButton& addButton() const { return *add_; }
    QWidget& trackControls() const { return *trackControls_; }
    WorkspaceAudioActionButton& playButton() const { return *play_; }
    widgets::SwitchToggle& muteSwitch() const { return *mute_; }
    QWidget& volumeControls() const { return *volumeControls_; }
    widgets::WorkspaceInspectorSlider& volumeSlider() const { return *volume_; }
    WorkspaceAudioActionButton& removeButton() const { return *remove_; }
    bool showsImportStatus() const;
    bool showsSavingIndicator() const;
    bool showsUserLibraryLoading() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refresh();

    WorkspaceAudioModel& model_;
    FileChooser chooseFile_;
    QWidget* catalogBlock_ = nullptr;
    QLabel* heading_ = nullptr;
    widgets::WorkspaceInspectorChoicePicker* categories_ = nullptr;
    widgets::WorkspaceInspectorChoicePicker* tracks_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QLabel* emptyText_ = nullptr;
    widgets::ActivitySpinner* emptyLoading_ = nullptr;
    WorkspaceAudioActionButton* openFolder_ = nullptr;
    QWidget* divider_ = nullptr;
    WorkspaceAudioActionButton* add_ = nullptr;
    QLabel* missing_ = nullptr;
    QWidget* trackControls_ = nullptr;
    WorkspaceAudioActionButton* play_ = nullptr;
    widgets::SwitchToggle* mute_ = nullptr;
    QWidget* volumeControls_ = nullptr;
    QLabel* volumeLabel_ = nullptr;
    widgets::WorkspaceInspectorSlider* volume_ = nullptr;
    WorkspaceAudioActionButton* remove_ = nullptr;
    WorkspaceInspectorImportStatus* importStatus_ = nullptr;
    widgets::ActivitySpinner* saving_ = nullptr;
};

}  // namespace mirel::workspace
