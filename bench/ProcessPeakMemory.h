#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mirel::bench {

enum class ChildOutput { kept, discarded };

// Runs `arguments` (the program first, found on PATH) to its end; returns its peak resident set
// in MiB (the kernel's VmHWM of the child), or a negative number when it could not start or did
// not exit with 0 (saying on stderr how it ended). With `discarded` its standard output goes to
// /dev/null. A positive `timeLimitSeconds` ends a child still running after that long, as failed.
double peakResidentMiBOfProcess(const std::vector<std::string>& arguments,
                                ChildOutput output = ChildOutput::kept, int timeLimitSeconds = 0);

// Writes a 4K screen-like clip of `seconds` at 30 frames a second: FFmpeg's moving test picture,
// H.264 with B-frames as screen recorders write it. A `variant` other than 0 writes another
// recording of the same kind: the picture's hue turned and its motion started `variant` seconds
// later, so its bytes and content differ from every other variant's. False when FFmpeg failed.
bool writeScreenVideoClip(const std::filesystem::path& file, int seconds, int variant = 0);

// Runs `ours` and then `reference` (or the other way round, alternating) `pairs` times, prints each
// pair's peaks and ratio (ours / reference, `oursName` naming our side), then the median ratio and
// its spread beside `target`. Returns 0, or 1 when a side failed.
int printPairedPeakRatios(const std::vector<std::string>& ours,
                          const std::vector<std::string>& reference, const char* oursName,
                          int pairs, double target);

}  // namespace mirel::bench
