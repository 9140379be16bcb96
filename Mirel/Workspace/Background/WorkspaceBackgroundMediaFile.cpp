#include "Mirel/Workspace/Background/WorkspaceBackgroundMediaFile.h"

#include <system_error>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"

namespace mirel::workspace {

std::optional<std::filesystem::path> WorkspaceBackgroundMediaFile::resolve(
    const std::filesystem::path& projectURL, const scene::SceneDocument& document,
    const std::string& assetID, const std::optional<Requirement>& requiredRecord,
    const WorkspaceProjectMediaCheck* check) {
    std::optional<scene::SceneBackgroundAssetRecord> record;
    try {
        record = scene::SceneBackgroundAssetProjection::record(assetID, document);
        if (!record)
            return std::nullopt;
        record = scene::SceneBackgroundAssetValidator::validated(*record);
    } catch (...) {
        return std::nullopt;
    }
    if (requiredRecord &&
        (record->destination != requiredRecord->destination ||
         record->kind != requiredRecord->kind || record->origin != requiredRecord->origin))
        return std::nullopt;
    // Bytes other than those imported, or a file that cannot be read: not the project's copy;
    // one the project's import is still copying in has no file yet.
    if (check != nullptr &&
        (check->isUnusable(record->relativePath) || check->isBeingCopied(record->relativePath)))
        return std::nullopt;
    std::error_code error;
    // A package path may end with a separator; the root is the folder itself.
    std::filesystem::path package = projectURL;
    if (!package.has_filename())
        package = package.parent_path();
    const std::filesystem::path root = std::filesystem::weakly_canonical(package, error);
    if (error)
        return std::nullopt;
    const std::filesystem::path candidate =
        std::filesystem::weakly_canonical(package / record->relativePath, error);
    if (error)
        return std::nullopt;
    const std::string prefix = root.string() + "/";
    if (candidate.string().rfind(prefix, 0) != 0)
        return std::nullopt;
    const std::filesystem::file_status status = std::filesystem::symlink_status(candidate, error);
    if (error || !std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status))
        return std::nullopt;
    // A copy of another size is not the file the project recorded: shown as missing.
    if (static_cast<std::int64_t>(std::filesystem::file_size(candidate, error)) !=
            record->byteCount ||
        error)
        return std::nullopt;
    return candidate;
}

}  // namespace mirel::workspace
