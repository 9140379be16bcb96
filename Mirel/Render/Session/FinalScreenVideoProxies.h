#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Render/Offline/FinalFrameRendering.h"
#include "Mirel/Render/Session/FinalVideoFrameSourcing.h"

namespace mirel::render {

// What an export asks of its session's screen videos before its first frame: the timeline times
// it renders, the folder the scaled copies go to, and where the pass reports how far it is.
using FinalScreenVideoProxyPass = FinalExportPreparation;

// How a screen draws a frame of a recording: the scale of the frame's pixels on the screen's
// texture and the part of the frame that can show there (whatever the scroll progress).
struct FinalScreenVideoDrawing {
    double scale = 1;
    FinalVideoFrameRegion region;
};

// One screen's video as an export shows it: its screen surface, its file and content, the source
// times it shows for the track's range, how it draws a frame of the given size on the screen's
// texture, and the largest share of the texture's size the export's frames draw the screen at (1:
// the texture's own size, also when unknown).
struct FinalScreenVideoUse {
    std::string surfaceID;
    FinalMediaLocation location;
    std::string content;
    std::function<std::vector<double>(const scene::SceneVideoPlaybackSourceRange&)> sourceTimes;
    std::function<FinalScreenVideoDrawing(int width, int height)> drawing;
    double drawnShare = 1;
};

// The video sources of one export whose screen recordings are much larger than they are drawn:
// before the render, each recording the screens use is decoded once, alone (kConcurrentRecordings
// at a time, so no more full-size decoders than that live at once), over the source times the
// export shows; each frame, converted as the direct path converts it, is scaled to the largest size
// its screens draw it at in the export's frames (only the part they show) and kept in a temporary
// file (ScreenVideoProxyFile). The render then reads those frames back through small intra-only
// decoders. Any other request, a time the pass did not keep, and a recording whose copy could
// not be made (a full disk, a decoding failure, a frame with alpha or of another size) go to the
// direct sources unchanged. Files go when this is destroyed.
class FinalScreenVideoProxies final : public FinalVideoFrameSourcing {
public:
    // A recording whose copy would keep more than this share of its pixels is read directly.
    static constexpr double kLargestProxyShare = 0.5;
    // How many recordings are decoded at once (each by a decoding thread and a thread that
    // scales and codes its frames).
    static constexpr int kConcurrentRecordings = 3;

    // The copies take at most `space` bytes together; by default what
    // ScreenVideoProxySpace::of() gives for the pass's folder and the export's reserved bytes
    // (none in a folder held in memory).
    // A recording whose copy outgrows what is left is read directly.
    explicit FinalScreenVideoProxies(FinalVideoFrameSourcing& direct,
                                     std::optional<std::int64_t> space = std::nullopt);
    ~FinalScreenVideoProxies() override;

    // Makes the copies of `uses` (uses of one content share one) in `pass.folder`, reporting
    // progress through `pass.progress`. Throws support::OperationCancelled promptly when `stop`
    // is requested; every other failure only leaves a recording to the direct path.
    void prepare(const std::vector<FinalScreenVideoUse>& uses,
                 const FinalScreenVideoProxyPass& pass, std::stop_token stop);
    // How many recordings have a copy.
    std::size_t proxyCount() const;

    std::shared_ptr<FinalVideoSource> backgroundVideoSource(const FinalMediaLocation& file,
                                                            std::stop_token stop) override;
    std::shared_ptr<FinalVideoSource> videoSourceOfContent(const FinalMediaLocation& file,
                                                           const std::string& content,
                                                           std::stop_token stop) override;
    std::shared_ptr<FinalVideoSource> uncachedVideoSource(const FinalMediaLocation& file,
                                                          std::stop_token stop) override;

private:
    class ProxySource;
    FinalVideoFrameSourcing& direct_;
    const std::optional<std::int64_t> space_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ProxySource>> proxiesByContent_;
};

}  // namespace mirel::render
