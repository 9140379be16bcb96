/*
 * Lets render job tests run the coordinator, store, registry and resolver on real files without
 * encoding anything. RenderJobEnvironment puts all of them under one root, so two environments on
 * the same root share their files while each keeps its own renderer settings. FakeSnapshotReader
 * supplies the project, FakeRenderer writes and commits plain bytes, and movieRequest builds a
 * request that fits the document from makeDocument. Tests steer the fakes through their public
 * fields, then wait for results with `eventually`.
 */
#include "RenderJobTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::testing {

// Project identifier and revision 3 have to agree with movieRequest; if only one side changes,
// FakeSnapshotReader refuses the request.
scene::SceneDocument makeDocument(const std::string& projectID) {
    scene::SceneDocument document;
    document.projectID = projectID;
    document.revision = 3;
    document.canvas.width = 1920;
    document.canvas.height = 1080;
    document.environment = scene::JSONObject{};
    return document;
}

FakeSnapshotReader::FakeSnapshotReader(std::filesystem::path packagePath)
    : document(makeDocument()), packagePath(std::move(packagePath)) {}

// Checks against the current `document` at each call, so a test can alter its revision between
// calls. A request that expects revision 2 while the document is at 3 fails with revisionConflict
// and carries the 3; a request without an expected revision takes whatever is there.
repository::LibraryProjectSnapshot FakeSnapshotReader::readLibraryProjectSnapshot(
    const scene::OpenLibraryProjectRequest& request, std::stop_token) {
    if (request.projectID != document.projectID) {
        throw scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::projectNotFound,
                                             "The project was not found.", false, true);
    }
    if (request.expectedRevision && *request.expectedRevision != document.revision) {
        throw scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::revisionConflict,
                                             "The project changed.", true, true, document.revision);
    }
    repository::LibraryProjectSnapshot snapshot;
    snapshot.project.document = document;
    snapshot.project.projectURL = RenderFileURL::fromPath(packagePath, true);
    snapshot.contentRoot = packagePath;
    return snapshot;
}

FakeRenderer::FakeRenderer(std::filesystem::path renderLog) : renderLog(std::move(renderLog)) {}

RenderOutputCapability FakeRenderer::capability(const RenderOutputDefinitionV2&,
                                                const scene::SceneDocument&) {
    return supported ? RenderOutputCapability::supported()
                     : RenderOutputCapability::unsupported(
                           RenderOutputUnsupportedReason::encoderUnavailable);
}

void FakeRenderer::validateStorageAvailability(const RenderOutputExecutionRequest&) {}

// The staging file sits in the destination's own folder because `rename` and `link` work only
// within one file system. For "out/movie.mp4" it is "out/.movie.mp4.mirel-staging". The name
// depends on the destination alone, which lets another process find what a dead one left.
std::filesystem::path FakeRenderer::stagingPath(const std::filesystem::path& destination) {
    return destination.parent_path() / ("." + destination.filename().string() + ".mirel-staging");
}

// The steps are log, stage, check, commit, inspect. A stop is noticed before each chunk and up to
// the moment before the commit; after that the output stays in place.
RenderOutputCommittedArtifact FakeRenderer::render(const RenderOutputExecutionRequest& request,
                                                   const std::function<void(double)>& progress,
                                                   std::stop_token stop) {
    {
        // The inner block closes the log before any frame is written, so the line survives a kill
        // in mid-render. Append mode keeps the lines of other processes that use the same log.
        std::ofstream log(renderLog, std::ios::app);
        log << request.jobID << '\n';
    }
    const std::filesystem::path destination = *RenderFileURL::toPath(request.destination.url);
    const std::filesystem::path staging = stagingPath(destination);
    // Removes the staging name on every return or exception. After a rename the name is already
    // gone and `unlink` merely fails; after a link it drops the second name and the destination
    // keeps the data. A killed process runs no destructor, so its staging file stays for
    // discardAbandonedStaging.
    struct Cleanup {
        const std::filesystem::path& path;
        bool armed = true;
        ~Cleanup() {
            if (armed) {
                ::unlink(path.c_str());
            }
        }
    } cleanup{staging};
    std::ofstream file(staging, std::ios::binary | std::ios::trunc);
    const std::string chunk(bytesPerFrame, 'm');
    for (int frame = 0; frame < frames; ++frame) {
        support::throwIfCancelled(stop);
        // Flushed for each chunk, so other processes can see the partial file while the render is
        // still going on.
        file << chunk << std::flush;
        ++framesWritten;
        // Four frames report 0.235, 0.47, 0.705 and 0.94, which leaves room for the 0.97 and 0.99
        // of the closing steps.
        progress(0.94 * (frame + 1) / frames);
        if (frameDelay.count() > 0) {
            std::this_thread::sleep_for(frameDelay);
        }
        // Blocks only after the frame's progress was reported, so a test can wait for that value
        // first. A stop merely ends the wait; the next throwIfCancelled raises the cancellation,
        // even when this was the last frame.
        if (blockAfterFrame && frame + 1 == *blockAfterFrame) {
            while (ignoreStop || !stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    // Closing comes before the size check so that the whole output has been handed to the file; by
    // default 4 * 4096 = 16384 bytes are expected.
    file.close();
    support::throwIfCancelled(stop);
    progress(0.97);
    if (std::filesystem::file_size(staging) != bytesPerFrame * frames) {
        throw scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::internalError,
                                             "The staged output is incomplete.", true, true);
    }
    progress(0.99);
    support::throwIfCancelled(stop);
    // Here the old destination is still untouched. With `failAfterCommit` the same failure is
    // thrown further down, when the new output already stands there.
    if (failure && !failAfterCommit) {
        throw *failure;
    }
    // `rename` replaces an existing file in one step, whereas `link` fails if the name is taken,
    // with no gap between check and creation. Any other link error is reported as a conflict too.
    if (request.destination.allowsOverwrite) {
        std::filesystem::rename(staging, destination);
    } else {
        if (::link(staging.c_str(), destination.c_str()) != 0) {
            throw scene::ProjectOperationFailure(
                scene::ProjectOperationFailure::Code::destinationConflict,
                "The destination already exists.", false, true);
        }
    }
    if (failure) {
        throw *failure;
    }
    return inspectCommittedArtifact(destination, request.definition, stop);
}

// `lstat` does not follow links, so a symbolic link is refused even when its target would fit. The
// size is measured against this renderer's own settings: 12288 bytes from a render with 3 frames
// do not pass in one left at 4.
RenderOutputCommittedArtifact FakeRenderer::inspectCommittedArtifact(
    const std::filesystem::path& location, const RenderOutputDefinitionV2&, std::stop_token) {
    struct stat status {};
    if (::lstat(location.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) != bytesPerFrame * frames) {
        throw scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::internalError,
                                             "No valid output.", true, true);
    }
    return {std::filesystem::canonical(location),
            {true, RenderJobClock::now(), 1, static_cast<std::int64_t>(status.st_size)}};
}

// A staging file that does not exist is no error, and a URL without a file path is passed over.
void FakeRenderer::discardAbandonedStaging(
    const ResolvedRenderOutputDestination& destination) noexcept {
    if (const auto location = RenderFileURL::toPath(destination.url)) {
        ::unlink(stagingPath(*location).c_str());
    }
}

// `registry` is declared before `resolver`, which takes its address. "out" lies beside the
// "data/Mirel" and "cache/Mirel" roots given to the resolver, since locations under those are
// refused. Only the output and package folders are created here.
RenderJobEnvironment::RenderJobEnvironment(const std::filesystem::path& rootFolder)
    : root(rootFolder),
      outputs(rootFolder / "out"),
      store(rootFolder / "data/Mirel/RenderJobs"),
      registry(rootFolder / "data/Mirel/AuthorizedRenderOutputs"),
      resolver(rootFolder / "cache/Mirel/RenderOutputs", &registry,
               {rootFolder / "data/Mirel", rootFolder / "cache/Mirel"}),
      snapshots(rootFolder / "library/Render.mirel"),
      renderer(rootFolder / "render.log") {
    std::filesystem::create_directories(outputs);
    std::filesystem::create_directories(snapshots.packagePath);
}

// The renderer's atomic counter makes it impossible to copy, so the coordinator works on this very
// object and the environment must outlive it.
std::unique_ptr<RenderOutputJobCoordinator> RenderJobEnvironment::makeCoordinator(
    RenderOutputJobCoordinator::Timing timing) {
    return std::make_unique<RenderOutputJobCoordinator>(snapshots, store, resolver, renderer,
                                                        &registry, timing);
}

SubmitRenderOutputRequest movieRequest(const std::string& requestID,
                                       RenderOutputDestinationIntentV2 destination) {
    SubmitRenderOutputRequest request;
    request.projectID = "project_render";
    request.expectedRevision = 3;
    request.requestID = requestID;
    request.definition = {RenderMovieDefinitionV2{
        {{1920, 1080}, 30, 0.8, true, false}, RenderMovieCodec::h264, RenderMovieContainer::mp4}};
    request.destination = std::move(destination);
    return request;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last check covers a condition that came true during the final sleep, and means even a
    // zero limit tests it once.
    return condition();
}

}  // namespace mirel::render::testing
