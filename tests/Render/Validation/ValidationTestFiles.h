#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mirel::render::testing {

// Runs a program found on PATH (no shell) with its arguments (the first is the program) and
// answers its exit status, or -1 when it could not run or did not exit normally.
int runProgram(std::vector<std::string> arguments);

// Runs the ffmpeg tool with `arguments` after "-v error -y"; true when it succeeds.
bool runFFmpeg(const std::vector<std::string>& arguments);

// Writes `bytes` to `file`, replacing it.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string readFile(const std::filesystem::path& file);

}  // namespace mirel::render::testing

namespace mirel::render::testing {

// Copies the movie `input` to `output` (same container, streams copied), giving its video track
// a display matrix that turns it by `degrees` counterclockwise.
bool remuxWithRotation(const std::filesystem::path& input, const std::filesystem::path& output,
                       double degrees);

}  // namespace mirel::render::testing
