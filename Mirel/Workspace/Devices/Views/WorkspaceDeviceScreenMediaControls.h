#pragma once

#include <QStringList>
#include <QWidget>
#include <string>

namespace mirel::widgets {
class WorkspaceInspectorIconButton;
class WorkspaceImmediateHelp;
}  // namespace mirel::widgets

namespace mirel::workspace {

class WorkspaceDeviceModel;

// The two small buttons at the end of a device row: choose an image or video file, or paste an
// image from the clipboard, onto that row's instance's primary screen (selected or not). Pasted
// image data is staged in a private folder of ours and handed to the import, which removes it.
class WorkspaceDeviceScreenMediaControls final : public QWidget {
    Q_OBJECT
public:
    WorkspaceDeviceScreenMediaControls(WorkspaceDeviceModel& model, std::string instanceID,
                                       QWidget* parent = nullptr);

    void refresh();
    void pasteImage();
    // Chooses through a file dialog; tests call `importChosenFile` with a path instead.
    void chooseMedia();
    // The Open dialog's filters: all supported media first, then each image and video type.
    static QStringList screenMediaDialogNameFilters();
    void importChosenFile(const QString& path);
    widgets::WorkspaceInspectorIconButton& addButton() const { return *add_; }
    widgets::WorkspaceInspectorIconButton& pasteButton() const { return *paste_; }
    widgets::WorkspaceImmediateHelp& addHelp() const { return *addHelp_; }
    widgets::WorkspaceImmediateHelp& pasteHelp() const { return *pasteHelp_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WorkspaceDeviceModel& model_;
    std::string instanceID_;
    widgets::WorkspaceInspectorIconButton* add_;
    widgets::WorkspaceInspectorIconButton* paste_;
    widgets::WorkspaceImmediateHelp* addHelp_;
    widgets::WorkspaceImmediateHelp* pasteHelp_;
    bool addHovered_ = false;
    bool pasteHovered_ = false;
};

}  // namespace mirel::workspace
