#pragma once

#include <string_view>

#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {

// The rules a media recovery descriptor and the journal's file names obey. Stateless.
namespace SceneMutationMediaRecoveryValidator {

inline constexpr std::string_view kStagingDirectoryPath = ".transactions/scene-v1/media-staging/";
inline constexpr std::string_view kStagingFilePrefix = "media-";
inline constexpr std::string_view kBackgroundsDirectoryPath = "Assets/Backgrounds/";
inline constexpr std::string_view kBackgroundAssetPrefix = "asset_";
inline constexpr std::string_view kAudioDirectoryPath = "Assets/Audio/";
inline constexpr std::string_view kAudioAssetPrefix = "asset_audio_";
inline constexpr std::int64_t kMaximumByteCount = 8'589'934'592;

// Begins with `requiredPrefix`, holds no "..", is 1 to 240 UTF-8 bytes of Unicode letters, marks
// and digits, "-", "_" and ".".
bool isSafeFilename(std::string_view name, std::string_view requiredPrefix);
// True for exactly the contract identifiers of the media imports, whose prepared receipts carry
// a descriptor.
bool isMediaImportUseCase(std::string_view useCase);
// "sha256:" followed by 64 lower-case hexadecimal digits.
bool isMediaDigest(std::string_view digest);
// Returns the descriptor unchanged when every rule holds; throws failure() otherwise.
SceneMutationMediaRecoveryDescriptor validated(
    const SceneMutationMediaRecoveryDescriptor& descriptor);

// "project_unreadable", "The pending media transaction descriptor is invalid.".
scene::ProjectOperationFailure failure();

}  // namespace SceneMutationMediaRecoveryValidator

}  // namespace mirel::repository
