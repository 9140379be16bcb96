/*
 * Decides whether a media recovery descriptor may be acted on: its two paths, its size, its digest
 * and its content type must all pass before validated hands it back. The filename, digest and use
 * case tests are also callable alone. Everything works on the text alone and never looks at the
 * disk.
 */
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryValidator.h"

#include <array>

#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Scene/BackgroundMedia/SceneMediaTextRules.h"

namespace mirel::repository::SceneMutationMediaRecoveryValidator {

namespace {

constexpr std::size_t kMaximumFilenameBytes = 240;
constexpr std::size_t kMaximumContentTypeBytes = 256;
constexpr std::string_view kDigestPrefix = "sha256:";
constexpr std::size_t kDigestHexLength = 64;
constexpr std::string_view kFilenameExtras = "-_.";

// Matched whole, so a new media import needs its own entry here. Keep the array size equal to the
// number of entries: a size left too large adds empty views, and an empty use case would then
// match.
constexpr std::array<std::string_view, 7> kMediaImportUseCases{
    "mirel.scene.background.import_media",
    "mirel.scene.background.import_wallpaper",
    "mirel.scene.environment.import_image",
    "mirel.scene.device_screen.import_media",
    "mirel.scene.audio.import",
    "mirel.scene.audio.install_bundled",
    "mirel.scene.audio.install_user_library",
};

// `path` starts with `directory` (which ends in "/"), has no ".." component and names a safe
// file directly inside that directory.
bool isSafeFileInDirectory(std::string_view path, std::string_view directory,
                           std::string_view requiredPrefix) {
    // The directory test must come before the substr below, which throws when the offset lies past
    // the end of the path.
    if (path.starts_with('/') || !path.starts_with(directory) ||
        ProjectLibraryLayout::hasParentComponent(path)) {
        return false;
    }
    const std::string_view rest = path.substr(directory.size());
    // "Assets/Audio/asset_audio_1.m4a" leaves "asset_audio_1.m4a" and can pass;
    // "Assets/Audio/old/asset_audio_1.m4a" leaves a slash and is refused.
    return rest.find('/') == std::string_view::npos && isSafeFilename(rest, requiredPrefix);
}

}  // namespace

bool isSafeFilename(std::string_view name, std::string_view requiredPrefix) {
    // The empty test matters only when requiredPrefix is empty, since any other prefix already
    // rules out an empty name. Two dots in a row are refused anywhere, so "media-a..b" fails
    // though it is no parent component.
    return name.starts_with(requiredPrefix) && !name.empty() &&
           name.size() <= kMaximumFilenameBytes && name.find("..") == std::string_view::npos &&
           scene::SceneMediaTextRules::consistsOfAlphanumericsOr(name, kFilenameExtras);
}

bool isMediaImportUseCase(std::string_view useCase) {
    for (std::string_view candidate : kMediaImportUseCases) {
        if (candidate == useCase) {
            return true;
        }
    }
    return false;
}

bool isMediaDigest(std::string_view digest) {
    // The length must be exact, 7 + 64 = 71 bytes, so the loop below sees exactly 64 characters.
    if (digest.size() != kDigestPrefix.size() + kDigestHexLength ||
        !digest.starts_with(kDigestPrefix)) {
        return false;
    }
    for (char c : digest.substr(kDigestPrefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

SceneMutationMediaRecoveryDescriptor validated(
    const SceneMutationMediaRecoveryDescriptor& descriptor) {
    const bool stagingValid = isSafeFileInDirectory(descriptor.stagingRelativePath,
                                                    kStagingDirectoryPath, kStagingFilePrefix);
    // Directory and prefix are tested as a pair: "Assets/Audio/asset_1" fails, because the audio
    // directory asks for "asset_audio_".
    const bool finalValid =
        isSafeFileInDirectory(descriptor.finalRelativePath, kBackgroundsDirectoryPath,
                              kBackgroundAssetPrefix) ||
        isSafeFileInDirectory(descriptor.finalRelativePath, kAudioDirectoryPath, kAudioAssetPrefix);
    // Both ends are inclusive, so an empty file is refused and one of exactly kMaximumByteCount
    // bytes passes.
    const bool byteCountValid =
        descriptor.byteCount >= 1 && descriptor.byteCount <= kMaximumByteCount;
    const std::string_view contentType = descriptor.contentTypeIdentifier;
    // A slash is not among the extras, so "public.png" passes and "image/png" does not.
    const bool contentTypeValid =
        !contentType.empty() && contentType.size() <= kMaximumContentTypeBytes &&
        scene::SceneMediaTextRules::consistsOfAlphanumericsOr(contentType, kFilenameExtras);
    if (!stagingValid || !finalValid || !byteCountValid || !isMediaDigest(descriptor.sha256) ||
        !contentTypeValid) {
        throw failure();
    }
    return descriptor;
}

scene::ProjectOperationFailure failure() {
    return scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::projectUnreadable,
                                          "The pending media transaction descriptor is invalid.",
                                          false, false, std::nullopt,
                                          "Inspect the project transaction journal.");
}

}  // namespace mirel::repository::SceneMutationMediaRecoveryValidator
