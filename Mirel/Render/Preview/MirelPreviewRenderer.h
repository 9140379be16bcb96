#pragma once

#include <filesystem>
#include <string>

#include "Mirel/Render/Preview/MirelPreviewRendering.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

class FinalFrameRendering;

// Makes and keeps the preview stills of a project library in a private cache:
//   <root>/<projectID>/<requestID>/frame-001.png ... and receipt.json
// A request folder appears only by the move of a complete staging folder
// ("<projectID>/.<requestID>-<UUID>"), so it always holds all its stills and its receipt. The same
// request again replays the receipt without rendering; the same identifier with other input is
// refused. A completed request whose receipt or a still has since gone missing is rendered again
// and its folder replaced as a whole. Every folder made here is private (0700).
class MirelPreviewRenderer final : public MirelPreviewRendering {
public:
    static constexpr std::uint64_t kMaximumReceiptBytes = 1024 * 1024;
    static constexpr std::uint64_t kMaximumFrameBytes = 64 * 1024 * 1024;

    // `outputRoot` is standardised. Sessions come from `frames`; each request writes its PNG
    // files with a raster frame encoder of its own in the canvas's colour space.
    MirelPreviewRenderer(std::filesystem::path outputRoot, FinalFrameRendering& frames);

    // The cache root of a project library: <user caches>/Mirel/Previews/WorkspaceExport/<library>.
    static std::filesystem::path defaultOutputRoot(const std::string& libraryIdentifier);

    RenderMirelPreviewResult renderPreview(const RenderMirelPreviewRequest& request,
                                           const repository::LibraryProjectSnapshot& project,
                                           std::stop_token stop) override;

    // Lower-case hexadecimal SHA-256 of the request's compact JSON with sorted keys.
    static std::string requestFingerprint(const RenderMirelPreviewRequest& request);

    // "request_id_reused": the identifier was already used with other input (not retryable).
    static scene::ProjectOperationFailure requestIDReused();
    // "permission_denied": a cache folder is not a real folder or lies outside the root.
    static scene::ProjectOperationFailure invalidDestination();

    const std::filesystem::path& outputRoot() const { return outputRoot_; }

private:
    struct Replay;
    Replay replay(const std::string& fingerprint, const std::filesystem::path& directory) const;
    RenderMirelPreviewResult render(const RenderMirelPreviewRequest& request,
                                    const repository::LibraryProjectSnapshot& project,
                                    const std::string& fingerprint,
                                    const std::filesystem::path& staging,
                                    const std::filesystem::path& requestDirectory,
                                    bool replacesLostRequest, std::stop_token stop);
    std::filesystem::path ensureDescendant(const std::filesystem::path& path) const;
    void prepareDirectory(const std::filesystem::path& path, bool createsParents) const;
    static void validateDirectory(const std::filesystem::path& path);
    void validateFile(const std::filesystem::path& path, std::uint64_t maximumBytes) const;

    const std::filesystem::path outputRoot_;
    FinalFrameRendering& frames_;
};

}  // namespace mirel::render
