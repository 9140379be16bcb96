#pragma once

#include <QImage>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace mirel::workspace {

// Decodes the preview pictures of catalog devices and compositions for the device library's
// cards, keeping them in a memory cache. The application's thumbnail loader serves it.
class WorkspaceDevicePreviewImageLoading {
public:
    virtual ~WorkspaceDevicePreviewImageLoading() = default;

    // A memory-cache lookup only; callable on any thread.
    virtual std::optional<QImage> cachedDeviceImage(const std::string& url,
                                                    int maximumPixelSize) = 0;
    // Blocking: decodes (and caches) the picture at most `maximumPixelSize` on its longer side;
    // nothing when it cannot be obtained. Call off the main thread.
    virtual std::optional<QImage> deviceImage(const std::string& url, int maximumPixelSize,
                                              std::stop_token stop) = 0;
    // Wraps work that will call `deviceImage` from a worker, so that the loader outlives it
    // (destroying the loader waits for wrapped work). Call on the main thread, before queuing.
    virtual std::function<void()> trackingWork(std::function<void()> work) = 0;
};

}  // namespace mirel::workspace
