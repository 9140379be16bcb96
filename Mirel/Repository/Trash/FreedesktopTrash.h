#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Repository/Trash/ProjectTrashing.h"

namespace mirel::repository {

// The desktop trash of Linux desktops: an item on the same file system as the home trash
// ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash) goes there; an item on another mount
// goes to that mount's trash, "$topdir/.Trash/$uid" when "$topdir/.Trash" is a sticky real folder,
// else "$topdir/.Trash-$uid". The item is renamed into "files/<name>" after its
// "info/<name>.trashinfo" (original path and deletion date) has been written atomically under a
// name no other entry uses, so a trash viewer can restore it. Nothing is ever copied or
// overwritten: an item that cannot be renamed into a trash on its own file system stays in place.
class FreedesktopTrash final : public ProjectTrashing {
public:
    void moveToTrash(const std::filesystem::path& item) override;

    // $XDG_DATA_HOME/Trash when XDG_DATA_HOME is an absolute path, else $HOME/.local/share/Trash.
    static std::filesystem::path homeTrashDirectory();
    // The text of an info file. `originalPath` is absolute for the home trash and relative to the
    // top folder for a mount's trash; the date is local time without zone.
    static std::string trashInfoText(const std::string& originalPath,
                                     std::chrono::system_clock::time_point deletionDate);
};

}  // namespace mirel::repository
