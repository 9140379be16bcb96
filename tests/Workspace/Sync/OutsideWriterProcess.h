#pragma once

#include <filesystem>
#include <string>

namespace mirel::workspace::testing {

// The test executable doubles as a writer of the project library in a process of its own, the
// way the agent's helper writes a project while its workspace is open.
inline constexpr const char* kOutsideWriterFlag = "--write-background-outside";

// In the writer process: commits a background colour of red component `red` to the project
// through the library's repository at `expectedRevision`. Returns the exit status.
int runOutsideWriter(int argc, char** argv);

// In the test: runs the writer in a child process and waits for it; its exit status.
int writeBackgroundInOtherProcess(const std::filesystem::path& libraryRoot,
                                  const std::string& projectID, std::int64_t expectedRevision,
                                  const std::string& requestID, double red);

}  // namespace mirel::workspace::testing
