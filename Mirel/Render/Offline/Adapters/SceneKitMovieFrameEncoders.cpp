/*
 * Wraps SceneKitMovieFrameEncoder for the pipeline, giving every output file its own adapter. The
 * factory's support query runs without an adapter; makeEncoder then returns one that takes frames
 * through append and is closed with finish. Two sources of cancellation, the token of the current
 * call and cancel(), meet in one stop source whose token the encoder watches.
 */
#include "Mirel/Render/Offline/Adapters/SceneKitMovieFrameEncoders.h"

#include "Mirel/Render/Movie/SceneKitMovieFrameEncoder.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {
namespace {

// One movie file. The writer takes its own stop token per call; `cancel` requests a stop of
// its own that every call also watches, so a cancellation from another thread ends the call
// under way at its next check and refuses every later one.
class MovieFrameEncoding final : public SceneKitMovieFrameEncoding {
public:
    MovieFrameEncoding(const std::filesystem::path& destination, SceneKitOutputSize size,
                       double frameRate, SceneKitFinalOutputColorSpace colorSpace,
                       const RenderSceneOutputSettings& settings, bool hasTransparentBackground)
        : encoder_(destination, size.width, size.height, frameRate, colorSpace, settings,
                   hasTransparentBackground) {}

    void append(const SceneKitFrameSamples& samples, std::int64_t frameIndex, double frameRate,
                std::stop_token stop) override {
        // The callback captures this and is destroyed when append returns, so a later stop on that
        // caller's token no longer reaches the adapter. A token stopped beforehand triggers it
        // right here, ahead of the check below.
        std::stop_callback forward(stop, [this] { cancelled_.request_stop(); });
        support::throwIfCancelled(cancelled_.get_token());
        encoder_.append(samples, frameIndex, frameRate, cancelled_.get_token());
    }

    void finish(std::stop_token stop) override {
        // Finishing can still be refused: if a stop was raised after the last frame, the check
        // below throws and the encoder's finish is not called.
        std::stop_callback forward(stop, [this] { cancelled_.request_stop(); });
        support::throwIfCancelled(cancelled_.get_token());
        encoder_.finish(cancelled_.get_token());
    }

    // Requesting a stop is thread-safe and returns without waiting for append or finish to unwind.
    void cancel() noexcept override { cancelled_.request_stop(); }

private:
    // Once set it stays set, because a stop source has no way back. An export that is tried again
    // needs a new adapter from makeEncoder.
    std::stop_source cancelled_;
    SceneKitMovieFrameEncoder encoder_;
};

}  // namespace

bool SceneKitMovieFrameEncoders::supports(SceneKitOutputSize size, double frameRate,
                                          SceneKitFinalOutputColorSpace colorSpace,
                                          const RenderSceneOutputSettings& settings,
                                          bool hasTransparentBackground, std::stop_token stop) {
    // The size is split into width and height here, as in the adapter's constructor.
    return SceneKitMovieFrameEncoder::supports(size.width, size.height, frameRate, colorSpace,
                                               settings, hasTransparentBackground, stop);
}

std::unique_ptr<SceneKitMovieFrameEncoding> SceneKitMovieFrameEncoders::makeEncoder(
    const std::filesystem::path& destination, SceneKitOutputSize size, double frameRate,
    SceneKitFinalOutputColorSpace colorSpace, const RenderSceneOutputSettings& settings,
    bool hasTransparentBackground) {
    // The concrete class stays local to this file; the caller owns the adapter and sees it only as
    // the base interface.
    return std::make_unique<MovieFrameEncoding>(destination, size, frameRate, colorSpace, settings,
                                                hasTransparentBackground);
}

}  // namespace mirel::render
