#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "Mirel/Render/Destinations/RenderAuthorizedOutputReferenceResolving.h"

namespace mirel::render {

// The output locations the user chose in a save or folder panel, one small JSON record per
// registration ("<id>.json" in a private folder, "AuthorizedRenderOutputs" by default), so that
// a render request only names a location by its reference identifier.
//
// The record keeps the location with its parent folder's symbolic links resolved, the same form
// in which the renderer reports the committed output, so that the two compare equal.
class FileRenderAuthorizedOutputRegistry final : public RenderAuthorizedOutputReferenceResolving {
public:
    static constexpr const char* kFolderName = "AuthorizedRenderOutputs";
    static constexpr std::uintmax_t kMaximumRecordBytes = 65'536;

    explicit FileRenderAuthorizedOutputRegistry(std::filesystem::path rootDirectory);

    // Checks the chosen location and returns a new reference identifier ("output_ref_" and a
    // lower-case UUID). Throws "permission_denied", or the file-system error of reading the
    // parent folder when it does not exist.
    std::string registerOutput(const std::filesystem::path& chosenLocation);
    std::filesystem::path resolveAuthorizedOutputReference(const std::string& id) override;
    // Removes the reference's record file; unknown or malformed identifiers are ignored.
    void releaseAuthorizedOutputReference(const std::string& id) noexcept override;

    // The location with its parent's links resolved, once it is usable: an absolute path with
    // a name, a writable real parent folder, and no symbolic link at the location itself.
    static std::filesystem::path validateSelectedDestination(const std::filesystem::path& location);
    std::filesystem::path recordPath(const std::string& id) const;

private:
    void prepareRoot() const;

    std::filesystem::path root_;
    std::mutex mutex_;
};

}  // namespace mirel::render
