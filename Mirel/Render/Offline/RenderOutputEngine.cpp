/*
 * Carries one output request from checks to a committed artifact. Project media are verified
 * first; then a still is rendered, encoded and validated here in its own staged transaction, while
 * animated kinds pass a capability check and go to the pipeline. Either way the committed file or
 * folder is inspected on disk before its size and item count are returned. The engine keeps no
 * state between calls beyond its reference to the pipeline, which must outlive it.
 */
#include "Mirel/Render/Offline/RenderOutputEngine.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "Mirel/Render/Offline/FinalFrameRendering.h"
#include "Mirel/Render/Offline/FinalOutputPipeline.h"
#include "Mirel/Render/Offline/OutputValidating.h"
#include "Mirel/Render/Offline/RasterFrameEncoding.h"
#include "Mirel/Render/Offline/RenderProjectMediaVerification.h"
#include "Mirel/Render/Offline/RenderSceneOutputFailureMapper.h"
#include "Mirel/Render/Output/FinalOutputColorSpace.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Raster/RasterFrameFormat.h"
#include "Mirel/Render/Transactions/RenderOutputDestinationValidator.h"
#include "Mirel/Render/Transactions/RenderOutputTransaction.h"
#include "Mirel/Render/Transactions/RenderStagingNames.h"
#include "Mirel/Scene/Background/SceneBackgroundTransparencyProjection.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;

// Throws when the URL yields no file path, so callers can use the result without checking it.
std::filesystem::path destinationPath(const ResolvedRenderOutputDestination& destination) {
    const auto path = RenderFileURL::toPath(destination.url);
    if (!path) {
        throw RenderOutputDestinationValidator::destinationUnavailableFailure();
    }
    return *path;
}

// Uses lstat, which does not follow links: a symbolic link is reported as a link and then fails
// the regular-file test below. A missing path throws system_error, which render passes to the
// failure mapper.
struct stat statusOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        throw std::system_error(errno, std::generic_category(), "inspect " + path.string());
    }
    return status;
}

bool isNonEmptyRegularFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_size > 0;
}

}  // namespace

RenderOutputEngine::RenderOutputEngine(FinalOutputPipeline& pipeline) : pipeline_(pipeline) {}

RenderOutputCapability RenderOutputEngine::capability(
    const RenderOutputDefinitionV2& requestedOutput, const scene::SceneDocument& document) {
    // A background that cannot be read is taken as transparent, the stricter case; reading the
    // document fails on its own later.
    bool hasTransparentBackground = true;
    support::ignoringFailure("render", "reading whether the background is transparent", [&] {
        hasTransparentBackground =
            scene::SceneBackgroundTransparencyProjection::requiresAlphaPreservation(document);
    });
    // Whatever validate throws becomes an unsupported answer, so a definition that does not fit
    // the document is reported here instead of raising an error.
    try {
        requestedOutput.validate(document);
    } catch (...) {
        return RenderOutputCapability::unsupported(
            RenderOutputUnsupportedReason::unsupportedFormatCombination);
    }
    // The empty stop token can never be requested, so a movie probe started from here runs to its
    // end and its answer can be cached.
    return pipeline_.outputCapability(requestedOutput.legacyKind(),
                                      requestedOutput.legacySettings(), document.canvas.colorSpace,
                                      hasTransparentBackground, {});
}

void RenderOutputEngine::validateStorageAvailability(const RenderOutputExecutionRequest& request) {
    pipeline_.validateStorageAvailability(
        request.definition.legacyKind(), request.definition.legacySettings(),
        request.document.canvas.duration, destinationPath(request.destination));
}

RenderOutputCommittedArtifact RenderOutputEngine::render(
    const RenderOutputExecutionRequest& request, const std::function<void(double)>& progress,
    std::stop_token stop) {
    try {
        const std::filesystem::path destination = destinationPath(request.destination);
        // A copy that is gone or holds other bytes than the person chose is refused before the
        // first frame, naming what it was for. Only a movie carries sound: the other outputs
        // neither wait for nor fail on an audio file.
        const std::filesystem::path& contentRoot =
            request.contentRoot.empty() ? request.projectURL : request.contentRoot;
        if (request.definition.legacyKind() == RenderOutputKind::movie) {
            RenderProjectMediaVerification::verify(request.document, contentRoot, stop);
        } else {
            RenderProjectMediaVerification::verifyPictures(request.document, contentRoot, stop);
        }
        std::filesystem::path committed;
        // Stills are handled here because the pipeline's writeAnimation refuses still kinds.
        if (request.definition.stillImage()) {
            committed = renderStill(request, destination, progress, stop);
        } else {
            // An output this machine or document cannot give (a transparent background in a
            // format without alpha) is refused before the first frame, not after the last.
            if (!capability(request.definition, request.document).isSupported) {
                throw FinalOutputPipeline::unsupportedOutputFailure();
            }
            committed = pipeline_.writeAnimation(
                {request.definition.legacyKind(), request.document, request.projectURL,
                 request.contentRoot, request.definition.legacySettings(), destination,
                 request.destination.allowsOverwrite},
                progress, stop);
        }
        return inspectCommittedArtifact(committed, request.definition, stop);
    } catch (const support::OperationCancelled&) {
        // Cancellation and failures already of the project's own type leave unchanged; only the
        // rest, such as a system_error from statusOf, reaches the mapper.
        throw;
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (...) {
        // The coordinator records what it is given; file-system conditions get their own
        // failures here rather than the internal one.
        throw RenderSceneOutputFailureMapper::map(std::current_exception());
    }
}

// Requires a definition that holds a still image, since the result of stillImage() is dereferenced
// unchecked; render tests this before calling. The still path does not go through capability, so
// the format and alpha checks are made here.
std::filesystem::path RenderOutputEngine::renderStill(const RenderOutputExecutionRequest& request,
                                                      const std::filesystem::path& destination,
                                                      const std::function<void(double)>& progress,
                                                      std::stop_token stop) {
    const RenderStillImageDefinitionV2& still = *request.definition.stillImage();
    const FinalOutputCollaborators& parts = pipeline_.collaborators();
    support::throwIfCancelled(stop);
    const RasterFrameFormat format = rasterFrameFormat(still.format);
    // Both refusals come before the transaction is created, so they leave no staging to discard.
    if (!parts.rasterEncoders.supports(format)) {
        throw FinalOutputPipeline::unsupportedOutputFailure();
    }
    // In contrast to capability, a failure to read the background is not swallowed here; it leaves
    // this method as an error.
    if (!preservesAlpha(still.format) &&
        scene::SceneBackgroundTransparencyProjection::requiresAlphaPreservation(request.document)) {
        throw FinalOutputPipeline::unsupportedOutputFailure();
    }

    // Stands outside the try block because the handler calls discard on it: if the constructor
    // throws, there is no transaction to discard.
    RenderOutputTransaction transaction(destination, request.projectURL,
                                        request.destination.allowsOverwrite);
    try {
        // An empty content root means the media are read from the project package itself, the same
        // fallback render used when it verified them.
        const auto session = parts.frameRenderer.makeSession(
            request.document,
            request.contentRoot.empty() ? request.projectURL : request.contentRoot,
            OutputSize{static_cast<double>(still.size.widthPixels),
                       static_cast<double>(still.size.heightPixels)},
            stop);
        support::throwIfCancelled(stop);
        FrameSamples samples;
        // A still has exactly one sample, so the encoder's averaging leaves the picture as
        // rendered.
        samples.push_back(session->image(still.timeSeconds, still.antialiasing, stop));
        support::throwIfCancelled(stop);
        const auto encoder = parts.rasterEncoders.makeEncoder(
            finalOutputColorSpace(request.document.canvas.colorSpace));
        const double quality = still.format == RenderStillImageFormat::jpg ? still.quality : 1.0;
        encoder->write(samples, format, quality, transaction.stagedURL(), stop);
        // Checks the staged file against the requested format and pixel size while it is still
        // beside the destination, so a mismatch throws before anything is committed.
        parts.validators.validateStill(transaction.stagedURL(), format, still.size.widthPixels,
                                       still.size.heightPixels, stop);
        if (progress) {
            progress(FinalOutputPipeline::kValidatedProgress);
        }
        // The last point at which a stop request still discards the staging; commit takes no
        // token.
        support::throwIfCancelled(stop);
        return transaction.commit();
    } catch (...) {
        // A failing discard is swallowed so that it cannot replace the error that brought us here,
        // which the throw below passes on.
        support::ignoringFailure("render", "discarding the staging of a failed still",
                                 [&] { transaction.discard(); });
        throw;
    }
}

RenderOutputCommittedArtifact RenderOutputEngine::inspectCommittedArtifact(
    const std::filesystem::path& location, const RenderOutputDefinitionV2& requestedOutput,
    std::stop_token stop) {
    support::throwIfCancelled(stop);
    std::int64_t itemCount = 0;
    std::int64_t byteCount = 0;
    // The payload decides the shape expected on disk: a folder for an image sequence, one file for
    // everything else.
    if (!std::holds_alternative<RenderImageSequenceDefinitionV2>(requestedOutput.payload)) {
        const struct stat status = statusOf(location);
        if (!isNonEmptyRegularFile(status)) {
            throw artifactFailure();
        }
        itemCount = 1;
        byteCount = status.st_size;
    } else {
        // Names are collected and the listing closed before any file is inspected, because
        // statusOf can throw and would otherwise leave the directory open.
        std::vector<std::string> names;
        DIR* listing = ::opendir(location.c_str());
        if (!listing) {
            throw std::system_error(errno, std::generic_category(), "list " + location.string());
        }
        while (const dirent* entry = ::readdir(listing)) {
            // Skips "." and ".." along with hidden files, which are neither checked nor counted.
            if (entry->d_name[0] != '.') {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(listing);
        if (names.empty()) {
            throw artifactFailure();
        }
        // One empty file, link or subfolder fails the whole sequence, as does a total beyond
        // int64. Three frames of 100, 200 and 300 bytes give three items and 600 bytes.
        for (const std::string& name : names) {
            const struct stat status = statusOf(location / name);
            if (!isNonEmptyRegularFile(status) ||
                __builtin_add_overflow(byteCount, static_cast<std::int64_t>(status.st_size),
                                       &byteCount)) {
                throw artifactFailure();
            }
        }
        itemCount = static_cast<std::int64_t>(names.size());
    }
    return {location, {true, RenderJobClock::now(), itemCount, byteCount}};
}

void RenderOutputEngine::discardAbandonedStaging(
    const ResolvedRenderOutputDestination& destination) noexcept {
    // Being noexcept, this skips a URL without a path where destinationPath would throw.
    if (const auto path = RenderFileURL::toPath(destination.url)) {
        RenderStagingNames::removeAbandoned(*path);
    }
}

// Shared by the single-file and folder checks, for an artifact that was found but is empty, not a
// regular file or too large to total.
ProjectOperationFailure RenderOutputEngine::artifactFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "The committed render artifact failed final validation.", true,
                                   true, std::nullopt, "Retry the render job.");
}

}  // namespace mirel::render
