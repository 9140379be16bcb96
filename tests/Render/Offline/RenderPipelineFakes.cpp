/*
 * Replaces the pipeline's renderer, encoders, audio, writers and validators with small fakes that
 * share one RenderPipelineFakes object. Tests set switches and hooks on that object before a run,
 * and the fakes write their log entries, counts and flags back to it. Instead of real media they
 * write short texts whose length and content can be worked out by hand, but they write them to
 * real files so that staging and commit code has something to move. Each fake keeps only a
 * reference to the shared object, which must therefore outlive the pipeline and whatever sessions,
 * encoders and writers it makes.
 */
#include "Render/Offline/RenderPipelineFakes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::testing {
// Named rather than anonymous: the fakes are members of RenderPipelineFakes::Parts, which has
// external linkage.
namespace pipelinefakes {

// Opens and closes the file on each call, so the bytes have left the stream before the next step
// copies or measures the file. Append mode creates a missing file and keeps existing content.
void append(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::app);
    stream << bytes;
}

// These names go into file contents as well as log entries, so changing one breaks the expected
// texts in the tests. JPEG is spelled "jpeg" here even where the output file ends in .jpg.
std::string name(RasterFrameFormat format) {
    switch (format) {
        case RasterFrameFormat::png:
            return "png";
        case RasterFrameFormat::jpeg:
            return "jpeg";
        case RasterFrameFormat::gif:
            return "gif";
        case RasterFrameFormat::tiff:
            return "tiff";
    }
    // Reached only for a value outside the listed enumerators. Leaving out a default case lets the
    // compiler warn when a format is added.
    return "?";
}

class Session final : public FinalRenderSessionRendering {
public:
    explicit Session(RenderPipelineFakes& fakes) : fakes_(fakes) {}
    // The order matters to tests: cancellation is checked first, then the hook runs, then the time
    // is recorded. The hook gets the number of frames already rendered, 0 for the first. If it
    // throws, that frame is not recorded; if it requests a stop, this frame still completes and
    // the next call throws.
    engine::ImageData image(double time, bool, std::stop_token stop) override {
        support::throwIfCancelled(stop);
        if (fakes_.beforeRender) {
            fakes_.beforeRender(fakes_.renderedTimes.size());
        }
        fakes_.renderedTimes.push_back(time);
        // One opaque pixel whatever size was asked for, so sizes have to be checked through the
        // session records and not through the image.
        return {1, 1, engine::PixelFormat::rgba8SRGB, 1, {10, 20, 30, 255}};
    }

private:
    RenderPipelineFakes& fakes_;
};

class FrameRenderer final : public FinalFrameRendering {
public:
    explicit FrameRenderer(RenderPipelineFakes& fakes) : fakes_(fakes) {}
    std::unique_ptr<FinalRenderSessionRendering> makeSession(
        const scene::SceneDocument&, const std::filesystem::path& contentRoot,
        std::optional<OutputSize> size, std::stop_token) override {
        fakes_.log.push_back("session");
        fakes_.sessionMediaRoots.push_back(contentRoot);
        // A missing size is recorded as a default OutputSize, which keeps this list in step with
        // the content roots: one entry in each per session.
        fakes_.sessionSizes.push_back(size.value_or(OutputSize{}));
        return std::make_unique<Session>(fakes_);
    }

private:
    RenderPipelineFakes& fakes_;
};

class MovieEncoder final : public MovieFrameEncoding {
public:
    MovieEncoder(RenderPipelineFakes& fakes, std::filesystem::path file)
        : fakes_(fakes), file_(std::move(file)) {
        // Appending nothing creates the file before the first frame arrives. The name must be
        // qualified, because inside this class the member append hides the free function.
        pipelinefakes::append(file_, "");
    }
    // The hook runs before anything is logged or written, so a hook that throws at index 2 leaves
    // two "append" entries and a two-byte file.
    void append(const FrameSamples& samples, std::int64_t index, double, std::stop_token) override {
        if (fakes_.beforeAppend) {
            fakes_.beforeAppend(index);
        }
        fakes_.log.push_back("append " + std::to_string(index) + " x" +
                             std::to_string(samples.size()));
        // One byte per frame makes the file size equal the frame count: 6 frames give "ffffff".
        pipelinefakes::append(file_, "f");
    }
    void finish(std::stop_token) override { fakes_.log.push_back("finish"); }
    // Sets a flag and leaves the file alone, so removing a cancelled file is up to the calling
    // code.
    void cancel() noexcept override { fakes_.encoderCancelled = true; }

private:
    RenderPipelineFakes& fakes_;
    std::filesystem::path file_;
};

class MovieEncoders final : public MovieFrameEncoderMaking {
public:
    explicit MovieEncoders(RenderPipelineFakes& fakes) : fakes_(fakes) {}
    // Gives the same answer for all settings and counts the calls, which lets a test see how often
    // the pipeline asked.
    bool supports(OutputSize, double, FinalOutputColorSpace, const RenderSceneOutputSettings&, bool,
                  std::stop_token) override {
        ++fakes_.movieProbes;
        return fakes_.movieSupported;
    }
    std::unique_ptr<MovieFrameEncoding> makeEncoder(const std::filesystem::path& file, OutputSize,
                                                    double, FinalOutputColorSpace,
                                                    const RenderSceneOutputSettings&,
                                                    bool transparent) override {
        fakes_.log.push_back(std::string("movie encoder") + (transparent ? " alpha" : ""));
        fakes_.openedFiles.push_back(file);
        return std::make_unique<MovieEncoder>(fakes_, file);
    }

private:
    RenderPipelineFakes& fakes_;
};

// Carries no data. For these fakes it matters only whether a plan exists, as the muxer ignores its
// content.
class AudioPlan final : public MovieAudioPlan {};

class Muxer final : public MovieAudioMuxing {
public:
    explicit Muxer(RenderPipelineFakes& fakes) : fakes_(fakes) {}
    MovieAudioMuxResult mux(const std::filesystem::path& video, const MovieAudioPlan&,
                            const std::filesystem::path& destination, RenderMovieContainer,
                            std::stop_token) override {
        fakes_.log.push_back("mux");
        // Without an overwrite option copy_file throws if the destination exists, so the muxed
        // file needs a path of its own, different from the video's.
        std::filesystem::copy_file(video, destination);
        // The suffix marks a file that went through the muxer: six frames become "ffffff+audio",
        // 12 bytes instead of 6.
        pipelinefakes::append(destination, "+audio");
        // Fixed values that do not depend on the video or the plan, so a test can recognise them
        // further on.
        return {0.5, 1.25};
    }
    void cancel() noexcept override { fakes_.muxerCancelled = true; }

private:
    RenderPipelineFakes& fakes_;
};

class Audio final : public MovieAudioProviding {
public:
    explicit Audio(RenderPipelineFakes& fakes) : fakes_(fakes) {}
    std::shared_ptr<const MovieAudioPlan> resolvePlan(const scene::SceneDocument&,
                                                      const std::filesystem::path&,
                                                      std::stop_token) override {
        fakes_.log.push_back("audio plan");
        // A null plan is how this fake says that the document has no sound; the request is logged
        // in both cases.
        return fakes_.hasAudio ? std::make_shared<AudioPlan>() : nullptr;
    }
    std::unique_ptr<MovieAudioMuxing> makeMuxer() override {
        return std::make_unique<Muxer>(fakes_);
    }

private:
    RenderPipelineFakes& fakes_;
};

class RasterEncoder final : public RasterFrameEncoding {
public:
    explicit RasterEncoder(RenderPipelineFakes& fakes) : fakes_(fakes) {}
    // Leaves the quality out, unlike write(): one PNG sample gives just "png1". The bytes are
    // readable text, so a writer can put them straight into its log.
    std::vector<std::uint8_t> data(const FrameSamples& samples, RasterFrameFormat format, double,
                                   std::stop_token) override {
        const std::string text = name(format) + std::to_string(samples.size());
        return {text.begin(), text.end()};
    }
    void write(const FrameSamples& samples, RasterFrameFormat format, double quality,
               const std::filesystem::path& file, std::stop_token) override {
        std::ostringstream text;
        text << name(format) << samples.size() << " q" << quality
             << std::string(fakes_.rasterPadding, ' ');
        const std::string bytes = text.str();
        // Written with the system's calls, so that a full or read-only volume reports its errno.
        const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::size_t done = 0;
        // errno is copied right after the failed call, before another library call can change it.
        int error = descriptor < 0 ? errno : 0;
        // A write may take fewer bytes than asked, for instance when a volume fills up. The loop
        // continues from the first unwritten byte, and the next call then reports the actual
        // error.
        while (descriptor >= 0 && error == 0 && done < bytes.size()) {
            const ssize_t count = ::write(descriptor, bytes.data() + done, bytes.size() - done);
            if (count < 0) {
                error = errno;
            } else {
                done += static_cast<std::size_t>(count);
            }
        }
        const bool written = error == 0;
        if (!written) {
            // The raw errno travels in the exception, so a full volume and a read-only one stay
            // distinguishable; the engine tests expect a different failure code for each.
            throw std::system_error(error, std::generic_category(), "write " + file.string());
        }
    }

private:
    RenderPipelineFakes& fakes_;
};

class RasterEncoders final : public RasterFrameEncoderMaking {
public:
    explicit RasterEncoders(RenderPipelineFakes& fakes) : fakes_(fakes) {}
    bool supports(RasterFrameFormat format) override { return fakes_.rasterSupport[format]; }
    std::unique_ptr<RasterFrameEncoding> makeEncoder(FinalOutputColorSpace) override {
        return std::make_unique<RasterEncoder>(fakes_);
    }

private:
    RenderPipelineFakes& fakes_;
};

class WebWriter final : public WebAnimationWriting {
public:
    WebWriter(RenderPipelineFakes& fakes, std::filesystem::path file)
        : fakes_(fakes), file_(std::move(file)) {
        // Starts the file afresh, unlike the movie encoder, which appends. The temporary stream is
        // closed at the end of this statement, so "{" is on disk before the first frame is
        // appended.
        std::ofstream(file_, std::ios::trunc) << "{";
    }
    void appendFrame(std::span<const std::uint8_t> image, std::string_view mimeType,
                     std::int64_t index, std::stop_token) override {
        // The image bytes are logged as text, which works because the fake raster encoder produces
        // readable bytes such as "png1".
        fakes_.log.push_back("frame " + std::to_string(index) + " " + std::string(mimeType) + " " +
                             std::string(image.begin(), image.end()));
        pipelinefakes::append(file_, "a");
    }
    std::int64_t finish(std::stop_token) override {
        fakes_.log.push_back("finish");
        pipelinefakes::append(file_, "}");
        // Measured only after the closing brace has been written: 6 frames give "{aaaaaa}", so 8
        // is returned.
        return static_cast<std::int64_t>(std::filesystem::file_size(file_));
    }
    void cancel() noexcept override { fakes_.writerCancelled = true; }

private:
    RenderPipelineFakes& fakes_;
    std::filesystem::path file_;
};

class WebWriters final : public WebAnimationWriterMaking {
public:
    explicit WebWriters(RenderPipelineFakes& fakes) : fakes_(fakes) {}
    std::unique_ptr<WebAnimationWriting> makeWriter(const std::filesystem::path& file, std::int64_t,
                                                    std::int64_t, double, std::int64_t frameCount,
                                                    std::int64_t budget) override {
        // The frame count and budget are recorded only here; the file's content does not depend on
        // the budget.
        fakes_.log.push_back("web writer " + std::to_string(frameCount) + " " +
                             std::to_string(budget));
        fakes_.openedFiles.push_back(file);
        return std::make_unique<WebWriter>(fakes_, file);
    }

private:
    RenderPipelineFakes& fakes_;
};

// Never opens the files it is given. It records what the pipeline claims to have produced and
// fails only when a test asks for it.
class Validators final : public OutputValidating {
public:
    explicit Validators(RenderPipelineFakes& fakes) : fakes_(fakes) {}
    void validateStill(const std::filesystem::path&, RasterFrameFormat format, std::int64_t width,
                       std::int64_t height, std::stop_token) override {
        check("validate still " + name(format) + " " + std::to_string(width) + "x" +
              std::to_string(height));
    }
    void validateImageSequence(const std::filesystem::path&, const AnimationFramePlan&,
                               RasterFrameFormat format, int digits, const std::string& extension,
                               std::stop_token) override {
        check("validate sequence " + name(format) + " " + std::to_string(digits) + " " + extension);
    }
    void validateMovie(const std::filesystem::path&, const AnimationFramePlan&,
                       const RenderSceneOutputSettings&, bool, std::optional<MovieTimeRange> audio,
                       std::stop_token) override {
        // Stored before check(), so the range can be read even when the validation is set to fail.
        // An empty optional overwrites an earlier value.
        fakes_.validatedAudio = audio;
        check("validate movie");
    }
    void validateWeb(const std::filesystem::path&, std::int64_t bytes, std::int64_t frames,
                     std::stop_token) override {
        fakes_.validatedWebBytes = bytes;
        check("validate web " + std::to_string(frames));
    }

private:
    // Logs first and throws second, so a failed validation still shows in the log. The failure is
    // thrown as a copy and stays set, so later validations fail as well until the test clears it.
    void check(std::string entry) {
        fakes_.log.push_back(std::move(entry));
        if (fakes_.validationFailure) {
            throw *fakes_.validationFailure;
        }
    }
    RenderPipelineFakes& fakes_;
};

}  // namespace pipelinefakes

// Holds one instance of each top-level fake, all tied to the same shared object. Sessions,
// encoders, muxers and writers are created from these on demand.
struct RenderPipelineFakes::Parts {
    explicit Parts(RenderPipelineFakes& fakes)
        : frameRenderer(fakes),
          movieEncoders(fakes),
          audio(fakes),
          rasterEncoders(fakes),
          webWriters(fakes),
          validators(fakes) {}
    pipelinefakes::FrameRenderer frameRenderer;
    pipelinefakes::MovieEncoders movieEncoders;
    pipelinefakes::Audio audio;
    pipelinefakes::RasterEncoders rasterEncoders;
    pipelinefakes::WebWriters webWriters;
    pipelinefakes::Validators validators;
};

// The object hands out a reference to itself while still being built, which works because the
// parts only store it. They stay bound to this address, so a copy of the object would share parts
// that report to the original.
RenderPipelineFakes::RenderPipelineFakes() : parts(std::make_shared<Parts>(*this)) {}

// Returns the same renderer that collaborators() passes on, so sessions opened directly and
// through a pipeline land in the same records.
FinalFrameRendering& RenderPipelineFakes::frameRenderer() {
    return parts->frameRenderer;
}

FinalOutputCollaborators RenderPipelineFakes::collaborators() {
    return {parts->frameRenderer,  parts->movieEncoders, parts->audio,
            parts->rasterEncoders, parts->webWriters,    parts->validators};
}

// The duration decides the frame count: 0.2 seconds at 30 frames per second is 6 frames.
scene::SceneDocument pipelineDocument(double duration, bool transparent) {
    scene::SceneDocument document;
    document.canvas.duration = duration;
    document.canvas.colorSpace = "sRGB";
    if (transparent) {
        scene::SceneBackgroundSettings background =
            scene::SceneBackgroundSettings::workspaceDefault();
        background.mode = scene::SceneBackgroundMode::transparent;
        // The projection takes the document and its result replaces it, so the duration and colour
        // space are set beforehand and go in as part of the input.
        document = scene::SceneBackgroundProjection::applying(background, document);
    }
    return document;
}

}  // namespace mirel::render::testing
