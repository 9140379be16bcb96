#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::render {

// Checks a staged web animation: a regular file (not a symbolic link) of exactly the size the
// writer reported, at most 16 MiB (larger files are refused unread), parsing as a JSON object
// whose "assets" and "layers" arrays each hold the expected frame count and whose "op" is that
// count. Any defect throws the web-encoding integrity failure; a cancellation throws
// OperationCancelled.
namespace WebOutputValidator {
constexpr std::int64_t kMaximumParsedByteCount = 16'777'216;

void validateArtifact(const std::filesystem::path& file, std::int64_t expectedByteCount,
                      std::int64_t expectedFrameCount, std::stop_token stop);
scene::ProjectOperationFailure failure();
}  // namespace WebOutputValidator

}  // namespace mirel::render
