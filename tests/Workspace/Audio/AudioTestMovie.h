#pragma once

#include <filesystem>
#include <functional>

namespace mirel::workspace::testing {

// A small QuickTime movie written with FFmpeg's libraries: a few flat MPEG-4 frames and, when
// `amplitude` is given, a 44.1 kHz stereo 16-bit PCM sound track `seconds` long whose samples
// alternate between +a and -a, a = amplitude(time), so every slice's peak is known.
void writeAudioTestMovie(const std::filesystem::path& file, double seconds,
                         const std::function<double(double)>& amplitude);

}  // namespace mirel::workspace::testing
