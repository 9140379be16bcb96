#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mirel::render::testing {

// Runs the ffmpeg tool (no shell) with `arguments` after "-v error -y"; true when it succeeds.
bool runFFmpeg(const std::vector<std::string>& arguments);

// Writes `bytes` to `file`, replacing it.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string readFile(const std::filesystem::path& file);

}  // namespace mirel::render::testing
