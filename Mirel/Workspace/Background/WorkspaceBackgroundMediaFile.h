#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::workspace {

class WorkspaceProjectMediaCheck;

// Finds the file of a media asset record inside a project package, trusting nothing: the record
// must exist and pass its validator (and match `requiredRecord` where given), and the file,
// with every symbolic link resolved, must lie strictly inside the package and be a regular file
// of the recorded size that `check`, where given, has not found missing or changed.
class WorkspaceBackgroundMediaFile {
public:
    struct Requirement {
        scene::SceneProjectMediaDestination destination;
        scene::SceneBackgroundMediaKind kind;
        scene::SceneBackgroundMediaOrigin origin;
    };

    static std::optional<std::filesystem::path> resolve(
        const std::filesystem::path& projectURL, const scene::SceneDocument& document,
        const std::string& assetID, const std::optional<Requirement>& requiredRecord,
        const WorkspaceProjectMediaCheck* check = nullptr);
};

}  // namespace mirel::workspace
