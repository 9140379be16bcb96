#pragma once

#include <filesystem>
#include <functional>

#include "Mirel/Settings/Library/ProjectLibraryLocationPorts.h"

namespace mirel::settings {

// Shows the active project library folder in the desktop's file manager. The folder is checked
// off the main thread; the file manager is asked on the main thread.
class DesktopProjectLibraryRevealer final : public ProjectLibraryRevealing {
public:
    // Opens a folder in the file manager and answers whether that worked; runs on the main
    // thread. The default asks the desktop through QDesktopServices.
    using FolderOpener = std::function<bool(const std::filesystem::path&)>;

    explicit DesktopProjectLibraryRevealer(FolderOpener opener = nullptr);

    RevealProjectLibraryResult revealProjectLibrary(const RevealProjectLibraryRequest& request,
                                                    std::stop_token stop) override;

private:
    FolderOpener opener_;
};

}  // namespace mirel::settings
