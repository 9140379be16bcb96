#pragma once

#include <string_view>

// The JSON keys that several of the dashboard's records store under the same name.
namespace mirel::dashboard {

inline constexpr std::string_view kAppearanceKey = "appearance";
inline constexpr std::string_view kCodeKey = "code";
inline constexpr std::string_view kIDKey = "id";
inline constexpr std::string_view kMessageKey = "message";
inline constexpr std::string_view kNameKey = "name";
inline constexpr std::string_view kPreferencesKey = "preferences";
inline constexpr std::string_view kPreviewKey = "preview";
inline constexpr std::string_view kRetryableKey = "retryable";
inline constexpr std::string_view kRevisionKey = "revision";
inline constexpr std::string_view kSourceKey = "source";
inline constexpr std::string_view kSuggestedActionKey = "suggestedAction";

}  // namespace mirel::dashboard
