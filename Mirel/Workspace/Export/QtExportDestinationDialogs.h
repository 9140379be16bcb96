#pragma once

#include <QPointer>
#include <QWidget>

#include "Mirel/Workspace/Export/WorkspaceExportPorts.h"

namespace mirel::workspace {

// The desktop's save and folder panels (QFileDialog, which uses the XDG desktop portal where the
// desktop provides one), window-modal over the workspace window. The save panel asks about
// replacing an existing file itself and adds the format's extension to a name without one.
class QtExportDestinationDialogs final : public WorkspaceExportDestinationChoosing {
public:
    explicit QtExportDestinationDialogs(QWidget* window = nullptr) : window_(window) {}
    void setWindow(QWidget* window) { window_ = window; }

    void chooseFile(const WorkspaceExportSavePanelRequest& request,
                    std::function<void(std::optional<std::filesystem::path>)> done) override;
    void chooseFolder(const WorkspaceExportFolderPanelRequest& request,
                      std::function<void(std::optional<std::filesystem::path>)> done) override;

    // The folder a panel opens in: the user's videos folder for a movie (`mimeType` "video/…"),
    // pictures for stills and frames ("image/…"), documents otherwise, each when it exists, else
    // the home folder. Without it the panel would open in the process's working folder.
    static QString startingFolder(const std::string& mimeType);

private:
    QPointer<QWidget> window_;
};

// Shows a file in the desktop's file manager through org.freedesktop.FileManager1 on the session
// bus, or opens its folder with xdg-open when no file manager answers.
class FileManagerRevealer final : public WorkspaceExportFileRevealing {
public:
    void reveal(const std::filesystem::path& file) override;
};

}  // namespace mirel::workspace
