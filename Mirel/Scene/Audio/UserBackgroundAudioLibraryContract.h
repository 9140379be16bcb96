#pragma once

#include <string_view>

#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryRecords.h"

namespace mirel::scene {

class ProjectOperationFailure;

// The bounds every listing of the user's background-audio folder meets.
namespace UserBackgroundAudioLibraryContract {

inline constexpr std::size_t kMaximumTracks = 128;
inline constexpr std::int64_t kMaximumByteCount = 2'147'483'648;

// 1 to 160 Unicode scalars, at most 1024 UTF-8 bytes, no Cc or Cf scalar.
bool isSafeTitle(std::string_view title);
bool isSafe(const UserBackgroundAudioSummary& summary);
// At most 128 summaries with distinct identifiers, each safe; throws `integrity` otherwise.
void validate(const UserBackgroundAudioLibrarySnapshot& snapshot);

}  // namespace UserBackgroundAudioLibraryContract

namespace UserBackgroundAudioLibraryFailures {

// "invalid_audio", "The user audio library request is outside the supported range."
ProjectOperationFailure invalidRequest();
// "resource_unavailable", "The user audio library is unavailable."
ProjectOperationFailure unavailable();
// "operation_limit_exceeded", "The user audio library contains too many entries."
ProjectOperationFailure tooLarge();
// "resource_integrity_failed", "The user audio library returned invalid metadata."
ProjectOperationFailure integrity();
// "resource_unavailable", "The user audio library could not be opened in the file manager."
ProjectOperationFailure openFailed();

}  // namespace UserBackgroundAudioLibraryFailures

}  // namespace mirel::scene
