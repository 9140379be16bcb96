// A lighting picture decoded again by a second renderer (its pixels let go once the first one
// prefiltered them, as the canvas's environment pictures do) beside another renderer drawing
// frames on a thread of its own (a project card's, an export preview's). Each iteration lights a
// scene with a new image of the shipped lighting preset's Radiance picture, has one renderer
// prefilter it, and then times a second renderer's first frame of it while the other renderer
// draws the reference scene at 320 x 200 without pause. Figures (medians over the iterations):
// - `beside_longest_over_alone`: the other renderer's longest frame while the second one drew,
//   over its own frames drawn just before alone (the anchor, in the same iteration): a decode
//   under the graphics driver's hold makes that frame wait for the whole decode;
// - `decode_ms`: the decode itself, `second_frame_ms`: the second renderer's frame.
// Run from the release build, on four cores, idle and beside two busy loops on them:
//   taskset -c 8-11 build/release/bench/EnvironmentRedecodeBenchmark
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Engine/RenderReferenceScene.h"
#include "Mirel/Engine/GL/EnvironmentImageDecoder.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/LightingEnvironment.h"
#include "Mirel/Engine/Renderer.h"

namespace {

using namespace mirel::engine;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The shipped image-based lighting preset's Radiance picture, as its file holds it.
std::string presetPicture() {
    std::ifstream file(MIREL_SOURCE_DIR
                       "/Resources/Environments/EnvironmentPresets/mirel.environment.ibl-hdr/"
                       "environment.hdr",
                       std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        throw std::runtime_error("The shipped environment preset cannot be read.");
    }
    return bytes;
}

// Decodes the picture again from its bytes, as a picture's file is read again, timing it.
class DecodingSource final : public ImagePixelsSource {
public:
    explicit DecodingSource(const std::string& bytes) : bytes_(bytes) {}
    std::shared_ptr<const ImageData> pixels() const override {
        const Clock::time_point start = Clock::now();
        auto decoded = std::make_shared<const ImageData>(EnvironmentImageDecoder::decode(
            std::as_bytes(std::span(bytes_.data(), bytes_.size()))));
        decodeMilliseconds = millisecondsSince(start);
        return decoded;
    }
    mutable std::atomic<double> decodeMilliseconds = 0;

private:
    const std::string& bytes_;
};

void BM_RedecodeBesideAnotherRenderer(benchmark::State& state) {
    const std::string bytes = presetPicture();
    auto card = test::makeReferenceScene(2);
    auto lit = test::makeReferenceScene(2);
    RenderRequest small;
    small.width = 320;
    small.height = 200;
    small.multisampling = Multisampling::none;
    RenderRequest frame = small;
    frame.width = 480;
    frame.height = 300;
    Renderer cardRenderer;
    Renderer first;
    Renderer second;
    // Warm: every renderer has drawn its scene once, the driver code is built.
    cardRenderer.renderImage(card->scene, small);
    first.renderImage(lit->scene, frame);
    second.renderImage(lit->scene, frame);

    std::vector<double> ratios;
    std::vector<double> decodes;
    std::vector<double> secondFrames;
    for (auto _ : state) {
        auto source = std::make_shared<DecodingSource>(bytes);
        auto image = Image::make(
            EnvironmentImageDecoder::decode(std::as_bytes(std::span(bytes.data(), bytes.size()))));
        image->setReleasesPixelsOncePrefiltered(source);
        lit->scene.lightingEnvironment = LightingEnvironment::ofEquirectangular(image, 1);
        first.renderImage(lit->scene, frame);  // prefilters, and the pixels go

        std::vector<double> alone;
        for (int index = 0; index < 6; ++index) {
            const Clock::time_point start = Clock::now();
            cardRenderer.renderImage(card->scene, small);
            alone.push_back(millisecondsSince(start));
        }
        std::atomic<bool> secondDone = false;
        std::atomic<bool> secondStarted = false;
        double longestBeside = 0;
        std::thread cardThread([&] {
            // Draws until the second renderer's frame has ended; the frames that overlapped it
            // count, the last one included.
            while (!secondStarted) {
                std::this_thread::yield();
            }
            bool last = false;
            while (!last) {
                last = secondDone;
                const Clock::time_point start = Clock::now();
                cardRenderer.renderImage(card->scene, small);
                longestBeside = std::max(longestBeside, millisecondsSince(start));
            }
        });
        secondStarted = true;
        const Clock::time_point start = Clock::now();
        second.renderImage(lit->scene, frame);
        const double secondMilliseconds = millisecondsSince(start);
        secondDone = true;
        cardThread.join();
        state.SetIterationTime(secondMilliseconds / 1000);
        ratios.push_back(longestBeside / median(alone));
        decodes.push_back(source->decodeMilliseconds);
        secondFrames.push_back(secondMilliseconds);
    }
    state.counters["beside_longest_over_alone"] = median(ratios);
    state.counters["beside_longest_over_alone_max"] =
        *std::max_element(ratios.begin(), ratios.end());
    state.counters["decode_ms"] = median(decodes);
    state.counters["second_frame_ms"] = median(secondFrames);
}
BENCHMARK(BM_RedecodeBesideAnotherRenderer)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

}  // namespace
