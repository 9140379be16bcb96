/*
 * Serves the preset catalog and preview images from one index, mapping index errors to project
 * failures. Both public methods go through loadIndex(), which waits for the scan's outcome and
 * translates exceptions; the preview method then reads the image from disk on each call.
 */
#include "Mirel/Timeline/Presets/BundledCameraMotionPresetCatalogProvider.h"

#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Timeline/Presets/BundledCameraMotionPresetCatalogIndex.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetFailures.h"

namespace mirel::timeline {

namespace {
// Previews are small stills; anything larger is not ours.
constexpr std::uint64_t kMaximumPreviewBytes = 16 * 1024 * 1024;

}  // namespace

BundledCameraMotionPresetCatalogProvider::BundledCameraMotionPresetCatalogProvider(
    BundledCameraMotionPresetCatalogIndex* index)
    : index_(index ? *index : BundledCameraMotionPresetCatalogIndex::shared()) {}

std::shared_ptr<const ValidatedBundledCameraMotionPresetIndex>
BundledCameraMotionPresetCatalogProvider::loadIndex(const std::stop_token& stop) const {
    // The order of the handlers matters: cancellation and ready-made project failures are caught
    // first, and what is left becomes the integrity failure.
    try {
        scene::SceneUseCaseChecks::throwIfCancelled(stop);
        auto index = index_.validatedIndex(stop);
        // Catches a stop requested while the index was being awaited, so a cancelled caller gets
        // no result.
        scene::SceneUseCaseChecks::throwIfCancelled(stop);
        return index;
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const scene::ProjectOperationFailure&) {
        throw;
    } catch (...) {
        throw CameraMotionPresetFailures::integrity();
    }
}

CameraMotionPresetCatalogSnapshot
BundledCameraMotionPresetCatalogProvider::loadCameraMotionPresetCatalog(
    std::stop_token stop) const {
    // The temporary pointer keeps the index alive until the snapshot has been copied out.
    return loadIndex(stop)->snapshot;
}

std::string BundledCameraMotionPresetCatalogProvider::loadCameraMotionPresetPreview(
    const std::string& presetID, std::stop_token stop) const {
    // Checked before the index is loaded, so a malformed identifier is refused without waiting for
    // a scan.
    if (!scene::SceneAnimationClipValidator::isSafeIdentifier(presetID)) {
        throw CameraMotionPresetFailures::notInstalled();
    }
    const auto index = loadIndex(stop);
    const auto found = index->previewURLsByID.find(presetID);
    if (found == index->previewURLsByID.end()) {
        throw CameraMotionPresetFailures::notInstalled();
    }
    scene::SceneUseCaseChecks::throwIfCancelled(stop);
    std::string bytes =
        support::readFileSafely(found->second, found->second.parent_path(), kMaximumPreviewBytes);
    scene::SceneUseCaseChecks::throwIfCancelled(stop);
    return bytes;
}

}  // namespace mirel::timeline
