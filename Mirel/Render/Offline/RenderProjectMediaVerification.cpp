/*
 * Compares the media copies recorded in a document with the files under the content root and
 * throws a failure for the first that does not match. Both entry points run the same walk and
 * differ only in a flag for audio. The walk takes the validated records from the document first,
 * then checks each copy by size and digest through the shared digest cache, which is the only
 * state that outlasts a call.
 */
#include "Mirel/Render/Offline/RenderProjectMediaVerification.h"

#include <string>

#include "Mirel/Render/Audio/SceneAudioRenderPlan.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::RenderProjectMediaVerification {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;

namespace {

constexpr const char* kRestoreMediaAction = "Restore the project media or choose it again.";

// The three picture and video failures differ in their message only; code, flags and advice are
// the same.
ProjectOperationFailure verifiedCopyFailure(const char* message) {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed, message,
                                   false, true, std::nullopt, kRestoreMediaAction);
}

// Every digest state other than a match counts as not intact, so callers cannot tell a missing
// copy from a changed one, and the messages name both.
bool isIntactCopy(const fs::path& root, const std::string& relativePath, std::int64_t byteCount,
                  const std::string& sha256, const std::stop_token& stop) {
    return support::FileDigestCache::shared().checkInside(
               root, relativePath, byteCount, sha256, stop) == support::FileDigestState::matches;
}

}  // namespace

ProjectOperationFailure screenMediaFailure() {
    return verifiedCopyFailure("A screen picture or video of this project is missing or changed.");
}

ProjectOperationFailure backgroundMediaFailure() {
    return verifiedCopyFailure(
        "The background picture or video of this project is missing or changed.");
}

ProjectOperationFailure environmentImageFailure() {
    return verifiedCopyFailure("The environment image of this project is missing or changed.");
}

namespace {

void verifyCopies(const scene::SceneDocument& document, const fs::path& root, bool includesAudio,
                  const std::stop_token& stop) {
    std::vector<scene::SceneBackgroundAssetRecord> media;
    std::vector<scene::SceneAudioAssetRecord> audio;
    try {
        media = scene::SceneBackgroundAssetProjection::validatedRecords(document);
        // Both projections run before any copy is compared, whatever `includesAudio` says, so a
        // domain failure from the audio records also ends a check of pictures only.
        audio = scene::SceneAudioAssetProjection::validatedRecords(document);
    } catch (const scene::SceneDomainFailure& failure) {
        throw ProjectOperationFailure(failure);
    }
    using Destination = scene::SceneProjectMediaDestination;
    // One pass over the media per destination makes the reported failure independent of record
    // order: if a changed background copy is recorded before a changed screen copy, the screen
    // failure is still the one thrown.
    for (const Destination destination :
         {Destination::screen, Destination::background, Destination::environment}) {
        for (const auto& record : media) {
            support::throwIfCancelled(stop);
            // The destination is compared first, so a copy is checked only in the pass of its own
            // destination and not in all three.
            if (record.destination != destination ||
                isIntactCopy(root, record.relativePath, record.byteCount, record.sha256, stop)) {
                continue;
            }
            throw destination == Destination::screen ? screenMediaFailure()
            : destination == Destination::background ? backgroundMediaFailure()
                                                     : environmentImageFailure();
        }
    }
    for (const auto& record : audio) {
        // Without audio the loop still looks for cancellation, but the flag is tested before the
        // digest, so no audio file is opened.
        support::throwIfCancelled(stop);
        if (includesAudio &&
            !isIntactCopy(root, record.relativePath, record.byteCount, record.sha256, stop)) {
            throw SceneAudioRenderPlan::sourceFailure();
        }
    }
}

}  // namespace

void verify(const scene::SceneDocument& document, const fs::path& contentRoot,
            std::stop_token stop) {
    verifyCopies(document, contentRoot, true, stop);
}

void verifyPictures(const scene::SceneDocument& document, const fs::path& contentRoot,
                    std::stop_token stop) {
    verifyCopies(document, contentRoot, false, stop);
}

}  // namespace mirel::render::RenderProjectMediaVerification
