#pragma once

#include <string>
#include <string_view>

namespace mirel::scene {

// The rule for clip names a user types, stricter than the one for stored names.
namespace CameraAnimationClipNameContract {

inline constexpr std::size_t kMaximumCharacters = 10;
inline constexpr std::size_t kMaximumBytes = 1024;

// The name without white space and line breaks at either end: 1 to 10 characters (grapheme
// clusters), at most 1024 UTF-8 bytes, no control or format character. Throws
// ProjectOperationFailure "invalid_animation_clip".
std::string normalizedUserName(std::string_view name);

}  // namespace CameraAnimationClipNameContract

}  // namespace mirel::scene
