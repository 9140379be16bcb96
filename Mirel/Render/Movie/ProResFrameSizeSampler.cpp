/*
 * Encodes one frame as a real movie file on disk and derives the cost per pixel from the size of
 * that file. The still-image overload only loads the picture and hands it to the ImageData
 * overload, which does the work. Unusable input, a missing folder or a failed encode gives an
 * empty result, while cancellation leaves as an exception.
 */
#include "Mirel/Render/Movie/ProResFrameSizeSampler.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

#include "Mirel/Render/Movie/MovieFrameEncoder.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Render/Session/FinalMediaReader.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::ProResFrameSizeSampler {

namespace {

// A private folder made for one sample; removed with what it holds, which this code wrote.
class ProResSampleFolder {
public:
    // mkdtemp creates the folder and writes the chosen name over the X characters in pattern, so
    // path_ is copied only after the call succeeds. On failure path_ stays empty, which is what
    // exists() tests.
    ProResSampleFolder() {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) {
            base = "/tmp";
        }
        std::string pattern = (base / "mirel-prores-sample-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    // The sample goes first because remove() does not delete a folder that still has something in
    // it. The error_code overloads keep a failed removal from throwing out of the destructor.
    ~ProResSampleFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path_ / kSampleName, ignored);
            std::filesystem::remove(path_, ignored);
        }
    }
    // A copy would delete the same folder a second time, possibly while the other object still
    // uses it.
    ProResSampleFolder(const ProResSampleFolder&) = delete;
    ProResSampleFolder& operator=(const ProResSampleFolder&) = delete;

    bool exists() const { return !path_.empty(); }
    std::filesystem::path sample() const { return path_ / kSampleName; }

private:
    static constexpr const char* kSampleName = "sample.mov";
    std::filesystem::path path_;
};

// About what the QuickTime header and index of the one-frame sample take; a long movie spreads
// its own over all its frames, so they are not counted as the frame's bytes.
constexpr double kProResSampleContainerBytes = 1024;

}  // namespace

std::optional<double> bytesPerPixel(const engine::ImageData& frame,
                                    FinalOutputColorSpace colorSpace,
                                    const RenderSceneOutputSettings& settings,
                                    bool hasTransparentBackground, std::stop_token stop) {
    // Rejecting sizes of zero or less here also keeps the division at the end from having a zero
    // divisor.
    if (frame.width <= 0 || frame.height <= 0 || frame.format != engine::PixelFormat::rgba8SRGB ||
        !frame.isValid()) {
        return std::nullopt;
    }
    ProResSampleFolder folder;
    if (!folder.exists()) {
        return std::nullopt;
    }
    RenderSceneOutputSettings sampleSettings = settings;
    // Size, codec and container are forced on a copy; the frame rate and the remaining settings
    // stay as the caller chose them.
    sampleSettings.width = frame.width;
    sampleSettings.height = frame.height;
    sampleSettings.movieCodec = RenderMovieCodec::proRes4444;
    sampleSettings.movieContainer = RenderMovieContainer::mov;
    try {
        // The encoder lives only inside the try block, so it is destroyed before the file size is
        // read and before the folder is removed.
        MovieFrameEncoder encoder(folder.sample(), frame.width, frame.height,
                                  sampleSettings.frameRate, colorSpace, sampleSettings,
                                  hasTransparentBackground);
        encoder.append({frame}, 0, sampleSettings.frameRate, stop);
        encoder.finish(stop);
    } catch (const support::OperationCancelled&) {
        // This handler has to come before the general one, which could otherwise turn a
        // cancellation into an empty result.
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    support::throwIfCancelled(stop);
    std::error_code error;
    const auto bytes = std::filesystem::file_size(folder.sample(), error);
    if (error || bytes == 0) {
        return std::nullopt;
    }
    // For a 1920 x 1080 frame and a file of 1,037,824 bytes, 1,036,800 bytes remain after the
    // allowance; over 2,073,600 pixels that gives 0.5. A file no larger than the allowance counts
    // as one byte, so the result stays above zero. Width is cast first so that the product is
    // computed in double.
    const double frameBytes =
        std::max(1.0, static_cast<double>(bytes) - kProResSampleContainerBytes);
    return frameBytes / (static_cast<double>(frame.width) * frame.height);
}

std::optional<double> bytesPerPixel(const std::filesystem::path& still,
                                    FinalOutputColorSpace colorSpace,
                                    const RenderSceneOutputSettings& settings,
                                    bool hasTransparentBackground, std::stop_token stop) {
    const QImage image(QString::fromStdString(still.string()));
    // QImage is null when the file is missing or cannot be decoded.
    if (image.isNull()) {
        return std::nullopt;
    }
    const engine::ImageData frame = FinalMediaReader::imageData(image, true);
    return bytesPerPixel(frame, colorSpace, settings, hasTransparentBackground, stop);
}

}  // namespace mirel::render::ProResFrameSizeSampler
