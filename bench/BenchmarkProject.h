#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::bench {

// A scene document that encodes to about 1 MiB of scene-like data (6000 annotation records in an
// extension member), the size the benchmarks' targets are stated for.
scene::SceneDocument largeDocument(const std::string& projectID, std::int64_t revision = 0);

// Points this process's (and its children's) data, cache, config and runtime folders at private
// folders made below `root`.
void usePrivateDesktopHome(const std::filesystem::path& root);

// FFmpeg's arguments (after its own options) that write to `file` a moving 1080p30 10-bit HEVC HLG
// clip of `seconds`, turned and zoomed as a phone's recording moves, the colour tags a phone
// writes. A `variant` other than 0 is another such recording: hue turned, motion started
// `variant` seconds later, so its bytes and content differ from every other variant's.
std::vector<std::string> phoneHLGClipArguments(int seconds, const std::filesystem::path& file,
                                               int variant = 0);

// A fresh folder below $MIREL_BENCH_DIR (else the temporary folder), removed with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace mirel::bench
