#pragma once

#include <filesystem>
#include <stop_token>

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::dashboard::BundledDashboardTemplateAssetValidator {

inline constexpr std::size_t kMaximumAssets = 64;
inline constexpr std::uint64_t kMaximumTotalBytes = 1073741824;  // 1 GiB

// Checks the background media files a template document names inside its package folder: every
// asset is a background media record (at most 64), each file lies at "Assets/Backgrounds/<file>"
// without symbolic links, has the record's size and SHA-256, and all of them together stay within
// 1 GiB. Throws BundledDashboardTemplateCatalogFailure (integrity), the platform's read failures
// (std::filesystem::filesystem_error) or support::OperationCancelled.
void validate(const scene::SceneDocument& document, const std::filesystem::path& packageURL,
              std::stop_token stop = {});

}  // namespace mirel::dashboard::BundledDashboardTemplateAssetValidator
