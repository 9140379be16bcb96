/*
 * Serves preview stills from a folder cache on disk and renders them when no complete set is
 * stored. renderPreview prepares the root and project folders, then either lets replay answer from
 * the stored receipt or has render fill a staging folder. render writes the stills first and the
 * receipt last, then moves the folder to its final name in one rename, so other callers see a
 * finished request or none. The request fingerprint ties the two paths together: render stores it
 * and replay compares it. Paths are checked to lie below the root before folders are created or
 * stored files are read.
 */
#include "Mirel/Render/Preview/MirelPreviewRenderer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "Mirel/Render/Offline/FinalFrameRendering.h"
#include "Mirel/Render/Offline/RenderProjectMediaVerification.h"
#include "Mirel/Render/Output/FinalOutputColorSpace.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Raster/RasterFrameEncoder.h"
#include "Mirel/Render/Raster/RasterFrameFormat.h"
#include "Mirel/Repository/Opening/LibraryProjectSnapshot.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/UUID.h"

namespace mirel::render {
namespace {

constexpr const char* kReceiptName = "receipt.json";

// A file of a completed request that is no longer there.
class LostPreviewFile : public std::exception {
public:
    const char* what() const noexcept override { return "preview file lost"; }
};

// Removes the staging folder on every way out; a failure to remove it is ignored.
class StagingRemoval {
public:
    explicit StagingRemoval(std::filesystem::path path) : path_(std::move(path)) {}
    ~StagingRemoval() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder when it went out of scope, while the original was still in
    // use.
    StagingRemoval(const StagingRemoval&) = delete;
    StagingRemoval& operator=(const StagingRemoval&) = delete;

private:
    std::filesystem::path path_;
};

// Positions count from one and are padded to three digits, so position 1 gives frame-001.png and
// position 12 gives frame-012.png.
std::string frameName(std::size_t position) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03zu.png", position);
    return name;
}

// Does not follow links: a link to a folder reports as a link and fails validateDirectory, and a
// dangling link counts as present. A missing entry comes back as not_found without an exception.
std::filesystem::file_status entryStatus(const std::filesystem::path& path) {
    return std::filesystem::symlink_status(path);  // throws for errors other than a missing entry
}

// Fails if the entry already exists, so a caller that returns from here has a folder made by this
// call. The umask can take bits away from the mode given to mkdir; the chmod sets exactly 0700.
void makePrivateDirectory(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0) {
        throw std::filesystem::filesystem_error("mkdir", path,
                                                std::error_code(errno, std::generic_category()));
    }
    ::chmod(path.c_str(), 0700);
}

}  // namespace

struct MirelPreviewRenderer::Replay {
    // None when a file of the request has gone missing: the request counts as not rendered.
    std::optional<RenderMirelPreviewResult> result;
};

MirelPreviewRenderer::MirelPreviewRenderer(std::filesystem::path outputRoot,
                                           FinalFrameRendering& frames)
    : outputRoot_(RenderFileURL::standardizedPath(outputRoot)), frames_(frames) {}

std::filesystem::path MirelPreviewRenderer::defaultOutputRoot(
    const std::string& libraryIdentifier) {
    return RenderFileURL::standardizedPath(support::cachesDirectory() / "Previews" /
                                           "WorkspaceExport" / libraryIdentifier);
}

scene::ProjectOperationFailure MirelPreviewRenderer::requestIDReused() {
    return scene::ProjectOperationFailure(
        scene::ProjectOperationFailure::Code::requestIDReused,
        "This preview request identifier was already used with different input.", false, true,
        std::nullopt, "Create a new request identifier.");
}

scene::ProjectOperationFailure MirelPreviewRenderer::invalidDestination() {
    return scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::permissionDenied,
                                          "The preview cache destination is unsafe.", false, true);
}

// The JSON holds every field of the request, so the same identifier with one other time, a width
// of 641 instead of 640 or another expected revision gives a different fingerprint.
std::string MirelPreviewRenderer::requestFingerprint(const RenderMirelPreviewRequest& request) {
    return support::sha256Hex(scene::LosslessJSONValueCodec::encode(request.toJSON()));
}

// Resolves links in the parts that exist and keeps the rest as text, so it also works for folders
// not made yet. The path is returned as it was given, not in its resolved form.
std::filesystem::path MirelPreviewRenderer::ensureDescendant(
    const std::filesystem::path& path) const {
    std::error_code error;
    const auto root = std::filesystem::weakly_canonical(outputRoot_, error);
    if (error) {
        throw invalidDestination();
    }
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    if (error) {
        throw invalidDestination();
    }
    const std::string rootText = RenderFileURL::standardizedPath(root).string();
    const std::string pathText = RenderFileURL::standardizedPath(resolved).string();
    // The closing slash makes the comparison stop at a folder boundary: with root /a/b, the path
    // /a/bc/x does not start with /a/b/ and is refused. The root itself is refused too, being
    // shorter than the prefix.
    const std::string prefix = rootText.ends_with('/') ? rootText : rootText + "/";
    if (!pathText.starts_with(prefix) || pathText.size() == prefix.size()) {
        throw invalidDestination();
    }
    return path;
}

void MirelPreviewRenderer::validateDirectory(const std::filesystem::path& path) {
    const auto status = entryStatus(path);
    if (status.type() != std::filesystem::file_type::directory) {
        throw invalidDestination();
    }
}

// Leaves an existing entry as it is and only checks that it is a folder. With createsParents
// false, a missing parent makes mkdir fail.
void MirelPreviewRenderer::prepareDirectory(const std::filesystem::path& path,
                                            bool createsParents) const {
    if (entryStatus(path).type() == std::filesystem::file_type::not_found) {
        std::vector<std::filesystem::path> missing{path};
        if (createsParents) {
            // Climbs until an entry exists. For /c/P/W/lib with only /c present this collects lib,
            // W and P, and the reverse walk below creates P, W and lib in that order.
            for (auto parent = path.parent_path();
                 !parent.empty() && parent != parent.root_path() &&
                 entryStatus(parent).type() == std::filesystem::file_type::not_found;
                 parent = parent.parent_path()) {
                missing.push_back(parent);
            }
        }
        for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
            makePrivateDirectory(*folder);
        }
    }
    validateDirectory(path);
}

// A missing file is reported apart from a bad one: LostPreviewFile lets replay ask for a new
// rendering, while a wrong type or size refuses the request.
void MirelPreviewRenderer::validateFile(const std::filesystem::path& path,
                                        std::uint64_t maximumBytes) const {
    ensureDescendant(path);
    const auto status = entryStatus(path);
    if (status.type() == std::filesystem::file_type::not_found) {
        throw LostPreviewFile();
    }
    if (status.type() != std::filesystem::file_type::regular) {
        throw requestIDReused();
    }
    const auto size = std::filesystem::file_size(path);
    // An empty file is refused, and a file of exactly maximumBytes still passes.
    if (size == 0 || size > maximumBytes) {
        throw requestIDReused();
    }
}

// An empty result means the folder exists but is incomplete, and the caller may replace it.
// Exceptions mean it must be left alone: other input, a file that fails its checks, or a receipt
// that can't be read or decoded.
MirelPreviewRenderer::Replay MirelPreviewRenderer::replay(
    const std::string& fingerprint, const std::filesystem::path& directory) const {
    const std::filesystem::path receiptPath = directory / kReceiptName;
    try {
        validateFile(receiptPath, kMaximumReceiptBytes);
    } catch (const LostPreviewFile&) {
        return {};
    }
    const std::string bytes = support::readFileSafely(receiptPath, directory, kMaximumReceiptBytes);
    const scene::JSONValue receipt = scene::LosslessJSONValueCodec::decode(bytes);
    const scene::JSONRecordReader reader(receipt);
    const std::string storedFingerprint = reader.string("fingerprint");
    RenderMirelPreviewResult result = RenderMirelPreviewResult::fromJSON(reader.value("result"));
    // The receipt is decoded in full before this comparison, so a malformed one gives a decoding
    // error even when the input differs as well.
    if (storedFingerprint != fingerprint) {
        throw requestIDReused();
    }
    const std::filesystem::path standardDirectory = RenderFileURL::standardizedPath(directory);
    // The URIs come from a file on disk, so each must name a direct child of this request folder
    // before the result is handed out. The stills are checked for type and size only; their pixels
    // are not decoded.
    for (const MirelPreviewFrame& frame : result.frames) {
        const auto path = RenderFileURL::toPath(frame.outputURI);
        if (!path || RenderFileURL::standardizedPath(path->parent_path()) != standardDirectory) {
            throw requestIDReused();
        }
        try {
            validateFile(*path, kMaximumFrameBytes);
        } catch (const LostPreviewFile&) {
            return {};
        } catch (const scene::ProjectOperationFailure&) {
            // Turns a still that resolves outside the root into the same refusal as one of the
            // wrong type or size. For the receipt above, the destination failure passes through
            // unchanged.
            throw requestIDReused();
        }
    }
    return {std::move(result)};
}

RenderMirelPreviewResult MirelPreviewRenderer::renderPreview(
    const RenderMirelPreviewRequest& request, const repository::LibraryProjectSnapshot& project,
    std::stop_token stop) {
    const std::string fingerprint = requestFingerprint(request);
    // The root may lack several levels on first use, hence the parents. The project folder below
    // needs none, as the root exists by then.
    prepareDirectory(outputRoot_, true);
    const std::filesystem::path projectDirectory =
        ensureDescendant(outputRoot_ / request.projectID);
    prepareDirectory(projectDirectory, false);
    const std::filesystem::path requestDirectory =
        ensureDescendant(projectDirectory / request.requestID);
    bool replacesLostRequest = false;
    if (entryStatus(requestDirectory).type() != std::filesystem::file_type::not_found) {
        validateDirectory(requestDirectory);
        Replay stored = replay(fingerprint, requestDirectory);
        if (stored.result) {
            return std::move(*stored.result);
        }
        // Reached only when the folder exists and replay found its receipt or a still missing.
        // render then has to exchange folders, as a move that refuses to replace would fail here.
        replacesLostRequest = true;
    }
    // Staging sits beside the request folder because a rename can't cross file systems. The UUID
    // keeps two renderings of the same request from sharing a folder.
    const std::filesystem::path staging = ensureDescendant(
        projectDirectory / ("." + request.requestID + "-" + support::makeUUIDString()));
    makePrivateDirectory(staging);
    // Declared after the folder is made and alive until render has returned. After a plain move
    // the staging name is gone and there is nothing left to remove.
    const StagingRemoval removal(staging);
    return render(request, project, fingerprint, staging, requestDirectory, replacesLostRequest,
                  stop);
}

RenderMirelPreviewResult MirelPreviewRenderer::render(
    const RenderMirelPreviewRequest& request, const repository::LibraryProjectSnapshot& project,
    const std::string& fingerprint, const std::filesystem::path& staging,
    const std::filesystem::path& requestDirectory, bool replacesLostRequest, std::stop_token stop) {
    const scene::SceneDocument& document = project.project.document;
    // A preview shows no copy the person did not choose: a missing or changed one fails it. A
    // still has no sound, so it neither waits for nor fails on an audio file.
    RenderProjectMediaVerification::verifyPictures(document, project.contentRoot, stop);
    const FinalOutputColorSpace colorSpace = finalOutputColorSpace(document.canvas.colorSpace);
    RasterFrameEncoder encoder(colorSpace);
    const auto session = frames_.makeSession(
        document, project.contentRoot,
        OutputSize{static_cast<double>(request.width), static_cast<double>(request.height)}, stop);

    // Reports the revision of the document that was rendered, taken from the snapshot and not from
    // the request.
    RenderMirelPreviewResult result{document.projectID, document.revision, request.requestID, {}};
    for (std::size_t index = 0; index < request.timesSeconds.size(); ++index) {
        const double time = request.timesSeconds[index];
        const std::string name = frameName(index + 1);
        // Cancellation is checked around both slow steps, so a stop leaves by exception and the
        // staging folder is removed with the stills made so far.
        support::throwIfCancelled(stop);
        engine::ImageData image = session->image(time, true, stop);
        support::throwIfCancelled(stop);
        encoder.write(std::span<const engine::ImageData>(&image, 1), RasterFrameFormat::png, 1,
                      staging / name, stop);
        support::throwIfCancelled(stop);
        // The file is still in staging, but the URI names the place it will have after the move.
        // replay relies on this when it compares the parent folder.
        result.frames.push_back({time, RenderFileURL::fromPath(requestDirectory / name),
                                 request.width, request.height, "image/png"});
    }

    scene::JSONObject receipt;
    receipt.set("fingerprint", scene::JSONValue(fingerprint));
    receipt.set("result", result.toJSON());
    support::writeFileAtomically(staging / kReceiptName,
                                 scene::LosslessJSONValueCodec::encode(scene::JSONValue(receipt)),
                                 0600, stop);
    // The last point at which a stop has an effect; once the move succeeds the result is returned
    // even if a stop arrives.
    support::throwIfCancelled(stop);

    // A lost request is swapped for the new one in one step; the broken folder ends up at the
    // staging name and goes with it.
    const int moved = replacesLostRequest ? ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD,
                                                        requestDirectory.c_str(), RENAME_EXCHANGE)
                                          : ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD,
                                                        requestDirectory.c_str(), RENAME_NOREPLACE);
    if (moved == 0) {
        try {
            support::fsyncDirectory(requestDirectory.parent_path());
        } catch (const std::exception&) {
            // The stills are in place; a failed flush of the folder entry loses nothing now.
        }
        return result;
    }
    // errno is saved before the status check and replay below, whose system calls could overwrite
    // it.
    const std::error_code moveError(errno, std::generic_category());
    // Another rendering of the same request may have put its folder in place first, which makes
    // the move without replacement fail. Its stills are returned if the fingerprint matches; with
    // other input replay refuses. If nothing complete is there, the move's own error is thrown.
    if (entryStatus(requestDirectory).type() != std::filesystem::file_type::not_found) {
        validateDirectory(requestDirectory);
        Replay stored = replay(fingerprint, requestDirectory);
        if (stored.result) {
            return std::move(*stored.result);
        }
    }
    throw std::filesystem::filesystem_error("rename", staging, requestDirectory, moveError);
}

}  // namespace mirel::render
