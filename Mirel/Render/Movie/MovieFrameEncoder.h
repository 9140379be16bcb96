#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Movie/MovieWriterFailure.h"
#include "Mirel/Render/Output/FinalOutputColorSpace.h"
#include "Mirel/Render/Output/RenderOutputFormats.h"

namespace mirel::render {

struct RenderSceneOutputSettings;

// Writes the picture of a movie export: H.264 (libx264, High profile, yuv420p), HEVC (libx265,
// yuv420p, tagged "hvc1") or ProRes 4444 (prores_ks, yuva444p10le with its alpha), in an MPEG-4
// or QuickTime file, at the average bit rate of the compression model, tagged with the colour
// properties of the output colour space on the stream and in the container. Frames arrive as
// the engine reads them back: 8-bit sRGB RGBA with premultiplied alpha, rows from the top; the
// samples of one frame are averaged with equal weights, and the mean is moved into the primaries
// of the output colour space (Display P3) with the sRGB curve kept, as the stills are. Codecs
// without alpha show the frame over black; ProRes 4444 stores straight colour with its alpha. Calls
// are serialised; one encoder writes one file and is abandoned after its first failure.
class MovieFrameEncoder {
public:
    // Creates the file (nothing may exist there) and starts the stream at time zero. Throws
    // the unsupported-settings failure for a size that is not whole or odd for H.264 and HEVC,
    // the platform's std::system_error when the file cannot be created, and the writer failure
    // when this machine's encoder refuses the settings.
    MovieFrameEncoder(const std::filesystem::path& destination, double width, double height,
                      double frameRate, FinalOutputColorSpace colorSpace,
                      const RenderSceneOutputSettings& settings, bool hasTransparentBackground);
    ~MovieFrameEncoder();
    MovieFrameEncoder(const MovieFrameEncoder&) = delete;
    MovieFrameEncoder& operator=(const MovieFrameEncoder&) = delete;

    // Encodes one frame, stamped at frameIndex / frameRate seconds on the 1/60000 s grid. Frames
    // come one at a time in increasing index order. Throws the writer failure, and
    // support::OperationCancelled when `stop` is requested.
    void append(const std::vector<engine::ImageData>& samples, std::int64_t frameIndex,
                double frameRate, std::stop_token stop = {});
    // Drains the encoder and closes the file; a cancellation during the drain stops the writing
    // at once.
    void finish(std::stop_token stop = {});

    // Whether this machine can encode the codec, container and size (no file is written).
    static bool supports(double width, double height, double frameRate,
                         FinalOutputColorSpace colorSpace,
                         const RenderSceneOutputSettings& settings, bool hasTransparentBackground,
                         std::stop_token stop = {});
    // Whether this machine's encoder of the codec writes an alpha channel (ProRes 4444 does;
    // HEVC only where libx265 has an alpha layer; H.264 never).
    static bool keepsAlpha(RenderMovieCodec codec);
    // Whole sizes; even sides for H.264 and HEVC.
    static bool dimensionsAreSupported(double width, double height, RenderMovieCodec codec);
    // The frame rate rounded half away from zero, at least 1.
    static int expectedSourceFrameRate(double frameRate);
    // Frame i at rate r: i / r seconds on the 1/60000 s grid.
    static std::int64_t presentationTime(std::int64_t frameIndex, double frameRate);
    // The end of the last appended frame, on the 1/60000 s grid.
    std::int64_t sessionEndTime() const;

    // The equal-weight mean in linear light of same-sized samples (8-bit sRGB, premultiplied
    // before encoding, as the engine reads its frames back), in the same form; one sample as it
    // is; nothing for no samples or differing sizes.
    static std::optional<engine::ImageData> composite(
        const std::vector<engine::ImageData>& samples);

private:
    struct State;
    [[noreturn]] void fail(std::exception_ptr error);

    mutable std::mutex mutex_;
    std::unique_ptr<State> state_;
};

}  // namespace mirel::render
