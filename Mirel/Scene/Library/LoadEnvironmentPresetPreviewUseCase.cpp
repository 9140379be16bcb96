/*
 * Turns a preset identifier into the bytes of its preview image. The use case checks the
 * identifier, asks the provider for a descriptor and hands the preview location to a file reader
 * that checks type, size and signature. The two failure builders are shared by the reader and the
 * use case, so a bad file gives the same failure wherever it is noticed. Cancellation is checked
 * between the steps, and the handlers at the end decide which failure the caller sees.
 */
#include "Mirel/Scene/Library/LoadEnvironmentPresetPreviewUseCase.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>

#include "Mirel/Scene/Environment/SceneEnvironmentValidator.h"
#include "Mirel/Scene/Library/EnvironmentPresetDescriptorProviding.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::scene {

namespace {

constexpr std::array<unsigned char, 8> kPNGSignature{0x89, 0x50, 0x4E, 0x47,
                                                     0x0D, 0x0A, 0x1A, 0x0A};

// The length test must come first: a 5-byte file is refused there, before the loop could index
// past its end.
bool startsWithPNGSignature(const std::string& bytes) {
    if (bytes.size() < kPNGSignature.size()) {
        return false;
    }
    for (std::size_t index = 0; index < kPNGSignature.size(); ++index) {
        // Without the cast, a platform with signed char would read the first byte 0x89 as -119 and
        // never match 137.
        if (static_cast<unsigned char>(bytes[index]) != kPNGSignature[index]) {
            return false;
        }
    }
    return true;
}

std::string readPNG(const std::filesystem::path& location) {
    // Made absolute so that parent_path() names a real directory even for a bare file name.
    // Normalizing works on the text alone and follows no links.
    const std::filesystem::path file = std::filesystem::absolute(location).lexically_normal();
    struct stat status {};
    // lstat describes a link itself rather than its target, so a symbolic link fails S_ISREG. The
    // sign test precedes the cast, which would turn a negative size into a huge one. A size of
    // 262,144 passes and 262,145 fails.
    if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<std::uint64_t>(status.st_size) >
            LoadEnvironmentPresetPreviewUseCase::kMaximumPreviewBytes) {
        throw LoadEnvironmentPresetPreviewUseCase::integrityFailure();
    }
    // The safe read refuses a file that became a link, a non-regular file or one that grew.
    std::string bytes = support::readFileSafely(
        file, file.parent_path(), LoadEnvironmentPresetPreviewUseCase::kMaximumPreviewBytes);
    // Comparing with the size seen by lstat refuses a file that shrank or grew in between, even if
    // it is still within the limit.
    if (bytes.size() != static_cast<std::uint64_t>(status.st_size) ||
        !startsWithPNGSignature(bytes)) {
        throw LoadEnvironmentPresetPreviewUseCase::integrityFailure();
    }
    return bytes;
}

}  // namespace

LoadEnvironmentPresetPreviewUseCase::LoadEnvironmentPresetPreviewUseCase(
    EnvironmentPresetDescriptorProviding& provider)
    : provider_(provider) {}

const ProjectOperationFailure& LoadEnvironmentPresetPreviewUseCase::notInstalledFailure() {
    // Built once, on the first call; throwing the returned reference throws a copy, so the shared
    // object stays as it is.
    static const ProjectOperationFailure failure(
        ProjectOperationFailure::Code::invalidEnvironment,
        "The requested environment preset is not installed.", /*retryable=*/true,
        /*projectUnchanged=*/true, std::nullopt, "Choose an installed environment preset.");
    return failure;
}

const ProjectOperationFailure& LoadEnvironmentPresetPreviewUseCase::integrityFailure() {
    static const ProjectOperationFailure failure(
        ProjectOperationFailure::Code::resourceIntegrityFailed,
        "The environment preset preview could not be validated.", /*retryable=*/false,
        /*projectUnchanged=*/true, std::nullopt,
        "Reinstall Mirel or choose another installed preset.");
    return failure;
}

LoadEnvironmentPresetPreviewResult LoadEnvironmentPresetPreviewUseCase::execute(
    const LoadEnvironmentPresetPreviewRequest& request, std::stop_token stop) const {
    try {
        if (!SceneEnvironmentValidator::isSupportedPresetID(request.presetID)) {
            throw notInstalledFailure();
        }
        support::throwIfCancelled(stop);
        const auto descriptor = provider_.loadEnvironmentPreset(request.presetID, stop);
        // An unknown preset and an installed one without a preview are reported alike.
        if (!descriptor || !descriptor->previewURL) {
            throw notInstalledFailure();
        }
        support::throwIfCancelled(stop);
        std::string bytes = readPNG(*descriptor->previewURL);
        // A stop requested during the read discards the bytes instead of returning them.
        support::throwIfCancelled(stop);
        return {request.presetID, std::move(bytes)};
    } catch (const support::OperationCancelled&) {
        // This handler and the next must stay ahead of the catch-all, which would otherwise report
        // a cancellation or a missing preset as an integrity failure.
        throw ProjectRequestValidator::cancelledFailure();
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (...) {
        throw integrityFailure();
    }
}

}  // namespace mirel::scene
