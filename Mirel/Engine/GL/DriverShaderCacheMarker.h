#pragma once

#include <filesystem>
#include <string_view>

namespace mirel::engine {

// A file of ours under the caches folder saying that the graphics driver's own shader cache has
// been filled with the code our frames need, for this driver and these shaders: its name is a
// digest of the driver's renderer and version strings and of every shader source. While it is
// absent a renderer builds that code on threads of its own before a frame needs it (a new home,
// a new driver, changed shaders); once present it does not, which costs a warm start nothing.
class DriverShaderCacheMarker {
public:
    // The marker for the driver of the current context, under `directory`.
    static DriverShaderCacheMarker forCurrentContext(const std::filesystem::path& directory);
    // The same under the application's caches folder.
    static DriverShaderCacheMarker forCurrentContext();

    // The marker file of a driver described by `renderer` and `version`.
    DriverShaderCacheMarker(const std::filesystem::path& directory, std::string_view renderer,
                            std::string_view version);

    // Whether a marker made now is sure to be absent, whatever the driver: the driver's cache is
    // on and `directory` holds no marker of any driver (a new home). Needs no context.
    static bool noneIn(const std::filesystem::path& directory);
    // The same under the application's caches folder.
    static bool noneInCachesFolder();

    // Whether the driver's shader code is known to be cached: the marker is there, or the
    // driver's cache is switched off (so building the code ahead would be lost).
    bool isPresent() const;
    // Writes the marker; a failure to write only means the next start builds ahead again.
    void write() const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace mirel::engine
