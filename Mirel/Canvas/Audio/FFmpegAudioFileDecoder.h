#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>

#include "Mirel/Canvas/Audio/AudioPCMFormat.h"

namespace mirel::canvas {

// A file that cannot be read as sound (no readable container, no accepted decoder, a broken
// stream).
class AudioDecodingFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first sound track of a media file (a movie's or an audio file's), decoded with FFmpeg and
// resampled to one PCM format. The file must lie inside `root` and is opened without following
// links and read only through that descriptor; only the usual containers and audio decoders may
// be used, and nothing in the file may open another file. One thread at a time.
class FFmpegAudioFileDecoder {
public:
    // Throws support::SafeFileReadFailure when the file is refused, AudioDecodingFailure when it
    // cannot be read as media, support::OperationCancelled when `stop` fires while opening. A
    // file without a sound track opens (hasAudio() is false and read() gives nothing).
    FFmpegAudioFileDecoder(const std::filesystem::path& file, const std::filesystem::path& root,
                           AudioPCMFormat format = {}, std::stop_token stop = {});
    ~FFmpegAudioFileDecoder();
    FFmpegAudioFileDecoder(const FFmpegAudioFileDecoder&) = delete;
    FFmpegAudioFileDecoder& operator=(const FFmpegAudioFileDecoder&) = delete;

    bool hasAudio() const;
    const AudioPCMFormat& format() const { return format_; }
    // Length of the sound track (of the file when the track gives none).
    std::optional<double> durationSeconds() const;

    // The next read starts exactly at `seconds` of the file's timeline (samples before it are
    // decoded and dropped); before the track starts, silence fills the gap.
    void seek(double seconds);
    // Decodes up to `frameCount` interleaved frames into `samples`; fewer only at the end of the
    // track (0 once it is over). Throws AudioDecodingFailure when the stream breaks.
    std::size_t read(float* samples, std::size_t frameCount);
    // The file time of the next frame read() gives.
    double position() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    AudioPCMFormat format_;
};

}  // namespace mirel::canvas
