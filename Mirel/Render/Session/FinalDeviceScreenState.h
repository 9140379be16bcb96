#pragma once

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Render/Media/FinalVideoFrame.h"
#include "Mirel/Render/Session/FinalMediaLocation.h"
#include "Mirel/Render/Session/FinalScreenVideoProxies.h"
#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceScreenSurface.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenPresentation.h"

namespace mirel::scene {
struct SceneDeviceInstance;
struct SceneDocument;
}  // namespace mirel::scene

namespace mirel::render {

class FinalScreenInstalling;
struct FinalSceneBuildingBlocks;

// A screen medium that cannot be shown: a missing or mismatched asset record, a medium outside
// the project, media on a screen the model cannot show, an unreadable picture or one that
// composes to nothing. The session reports it as its device or background failure.
class FinalDeviceScreenFailure : public std::exception {
public:
    const char* what() const noexcept override { return "invalid_resource"; }
};

// The media on the screens of one device instance of an offline render session: still images
// composed once (and again when their scroll progress changes), videos decoded at every frame;
// an opaque frame goes to the screen's texture as it is (only the band the screen shows of it
// converted), placed through the texture coordinates and, when it leaves bars, laid on the
// screen's black; a frame with alpha, and a blurred or saturated one, is composed.
class FinalDeviceScreenState {
public:
    // One screen that shows media.
    struct Source {
        catalog::ValidatedBundledDeviceScreenSurface surface;
        scene::SceneDeviceScreenPresentation presentation;
        scene::SceneBackgroundMediaSettings media;
        FinalMediaLocation location;
        // The recorded size and digest of the file, which the export checks before it renders
        // (empty without a digest): videos of one content share their decoders.
        std::string content;
    };

    // Turns the body to the screen orientation and finds the sources. Throws
    // FinalDeviceScreenFailure, or the asset projection's failure.
    FinalDeviceScreenState(const scene::SceneDeviceInstance& device,
                           std::unique_ptr<FinalScreenInstalling> installation,
                           const scene::SceneDocument& document,
                           const std::filesystem::path& contentRoot);
    ~FinalDeviceScreenState();
    FinalDeviceScreenState(const FinalDeviceScreenState&) = delete;
    FinalDeviceScreenState& operator=(const FinalDeviceScreenState&) = delete;

    using ProgressMap = std::map<std::string, double>;

    // Composes and installs every medium once, videos at timeline time 0.
    void installInitial(FinalSceneBuildingBlocks& resources, const ProgressMap& progress,
                        std::stop_token stop);
    // Recomposes the image screens when the progress map differs from the last one.
    void updateImages(FinalSceneBuildingBlocks& resources, const ProgressMap& progress,
                      std::stop_token stop);
    // Decodes and installs the frame of every video screen for timeline time `time`; after
    // prepareVideos() for the same time and progress its decoders only convert, and its failure
    // is thrown here.
    void updateVideos(double time, FinalSceneBuildingBlocks& resources, const ProgressMap& progress,
                      std::stop_token stop);
    // Decodes (without converting) the frame of every video screen for `time` ahead of
    // updateVideos(), so that a session decodes its devices' frames side by side. Touches only this
    // state and its video sources (each serialises its own calls); a failure is kept for
    // updateVideos().
    void prepareVideos(double time, FinalSceneBuildingBlocks& resources,
                       const ProgressMap& progress, std::stop_token stop) noexcept;
    // Whether a screen of the device shows a video.
    bool showsVideo() const;
    // Every video screen's surface, file and content, the source times it shows at the timeline
    // times `timelineTimes`, and the scale it draws a frame at: the frame's placement on the
    // screen's texture (the texture's size when the frame is composed).
    std::vector<FinalScreenVideoUse> videoUses(const std::vector<double>& timelineTimes) const;

    const std::vector<Source>& sources() const { return sources_; }
    FinalScreenInstalling& installation() { return *installation_; }

    // The source time a video screen shows at timeline time `time` for a source range (trim
    // applied, held 1/600 s before the end when it does not loop), on the 1/600 s grid.
    static double videoSourceTime(double time, const Source& source,
                                  const scene::SceneVideoPlaybackSourceRange& sourceRange);

private:
    void installImage(const Source& source, FinalSceneBuildingBlocks& resources,
                      std::stop_token stop);
    // The frame a video screen shows at `time` with the screens' scroll `progressBySlot`, only
    // the part the screen shows once its frames are known to be opaque; records the frame's
    // shape.
    FinalVideoFrame decodeVideo(const Source& source, double time,
                                const ProgressMap& progressBySlot,
                                FinalSceneBuildingBlocks& resources, std::stop_token stop);
    void installVideo(const Source& source, FinalVideoFrame frame,
                      FinalSceneBuildingBlocks& resources, std::stop_token stop);

    std::unique_ptr<FinalScreenInstalling> installation_;
    std::vector<Source> sources_;
    ProgressMap verticalProgressByScreenSlotID_;
    // The last frame of each video screen (by surface id): its own size upright, and whether it
    // was opaque.
    struct VideoFrameShape {
        int width = 0;
        int height = 0;
        bool opaque = false;
    };
    std::map<std::string, VideoFrameShape> videoFrames_;
    // The time and progress prepareVideos() decoded for, and its failure.
    struct PreparedVideoFrames {
        double time = 0;
        ProgressMap progress;
        std::exception_ptr failure;
    };
    std::optional<PreparedVideoFrames> prepared_;
};

}  // namespace mirel::render
