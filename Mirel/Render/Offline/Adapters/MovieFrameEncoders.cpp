/*
 * Puts MovieFrameEncoder behind the pipeline's encoder interface, with one adapter object for each
 * movie file. The factory answers whether an output is supported and builds the adapters; frames
 * then go through append, and finish completes the file. Both calls hand the encoder the adapter's
 * own stop token, into which the caller's token and cancel() feed.
 */
#include "Mirel/Render/Offline/Adapters/MovieFrameEncoders.h"

#include "Mirel/Render/Movie/MovieFrameEncoder.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {
namespace {

// One movie file. The writer takes its own stop token per call; `cancel` requests a stop of
// its own that every call also watches, so a cancellation from another thread ends the call
// under way at its next check and refuses every later one.
class MovieFrameEncodingAdapter final : public MovieFrameEncoding {
public:
    MovieFrameEncodingAdapter(const std::filesystem::path& destination, OutputSize size,
                              double frameRate, FinalOutputColorSpace colorSpace,
                              const RenderSceneOutputSettings& settings,
                              bool hasTransparentBackground)
        : encoder_(destination, size.width, size.height, frameRate, colorSpace, settings,
                   hasTransparentBackground) {}

    void append(const FrameSamples& samples, std::int64_t frameIndex, double frameRate,
                std::stop_token stop) override {
        // Registered before the check on purpose: a token that is already stopped fires the
        // callback at once, so throwIfCancelled throws before the encoder sees the frame.
        std::stop_callback forward(stop, [this] { cancelled_.request_stop(); });
        support::throwIfCancelled(cancelled_.get_token());
        encoder_.append(samples, frameIndex, frameRate, cancelled_.get_token());
    }

    void finish(std::stop_token stop) override {
        // The same order matters here. A cancel() that arrives between the last append and this
        // call makes finish throw without asking the encoder to complete the file.
        std::stop_callback forward(stop, [this] { cancelled_.request_stop(); });
        support::throwIfCancelled(cancelled_.get_token());
        encoder_.finish(cancelled_.get_token());
    }

    // Only raises the flag and does not wait for a running call to end. Repeated calls do no harm.
    void cancel() noexcept override { cancelled_.request_stop(); }

private:
    // Latches for the life of the adapter: a stop through the token of one append also refuses a
    // later append or finish that comes with a fresh token.
    std::stop_source cancelled_;
    MovieFrameEncoder encoder_;
};

}  // namespace

bool MovieFrameEncoders::supports(OutputSize size, double frameRate,
                                  FinalOutputColorSpace colorSpace,
                                  const RenderSceneOutputSettings& settings,
                                  bool hasTransparentBackground, std::stop_token stop) {
    // No adapter exists at this point, so the caller's token goes straight to the check.
    return MovieFrameEncoder::supports(size.width, size.height, frameRate, colorSpace, settings,
                                       hasTransparentBackground, stop);
}

std::unique_ptr<MovieFrameEncoding> MovieFrameEncoders::makeEncoder(
    const std::filesystem::path& destination, OutputSize size, double frameRate,
    FinalOutputColorSpace colorSpace, const RenderSceneOutputSettings& settings,
    bool hasTransparentBackground) {
    return std::make_unique<MovieFrameEncodingAdapter>(destination, size, frameRate, colorSpace,
                                                       settings, hasTransparentBackground);
}

}  // namespace mirel::render
