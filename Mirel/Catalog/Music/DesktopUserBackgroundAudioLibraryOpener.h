#pragma once

#include <filesystem>

#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryProviding.h"

namespace mirel::catalog {

// Prepares the user's background-audio folder (created private on first use) and asks the
// desktop to show it in the file manager. Call on the GUI thread of a running application.
class DesktopUserBackgroundAudioLibraryOpener final
    : public scene::UserBackgroundAudioLibraryOpening {
public:
    explicit DesktopUserBackgroundAudioLibraryOpener(std::filesystem::path directory);

    // Throws the library's `unavailable` (folder cannot be made private) or `openFailed`
    // failure, or the cancelled failure.
    void openUserBackgroundAudioLibrary(std::stop_token stop) const override;

private:
    std::filesystem::path directory_;
};

}  // namespace mirel::catalog
