/*
 * Prepares what the benchmarks run on: a large scene document with repeatable content, private
 * desktop folders, a scratch folder and the FFmpeg arguments for a test clip. The document and
 * argument builders only return values, while the other two act on the file system, and
 * usePrivateDesktopHome also changes the process environment. It therefore has to run before any
 * code that reads those variables, and before other threads start, since setenv may race with
 * their reads.
 */
#include "BenchmarkProject.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

#include "Mirel/Support/UUID.h"

namespace mirel::bench {

scene::SceneDocument largeDocument(const std::string& projectID, std::int64_t revision) {
    scene::SceneDocument document;
    document.projectID = projectID;
    document.revision = revision;
    document.metadata.name = "Benchmark";
    // A fixed time keeps the content the same from run to run.
    document.metadata.createdAt =
        std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    document.metadata.updatedAt = document.metadata.createdAt;
    scene::JSONArray layers;
    for (int index = 0; layers.size() < 6000; ++index) {
        // Each record depends on `index` alone: index 3 gives x 0.375, y 4.5 and visible false.
        layers.push_back(scene::JSONObject{{"id", "layer_" + std::to_string(index)},
                                           {"text", "Annotation number " + std::to_string(index)},
                                           {"x", 0.125 * index},
                                           {"y", 1.5 + index},
                                           {"visible", index % 2 == 0},
                                           {"tags", scene::JSONArray{"a", "b", "c"}}});
    }
    document.extensionFields.set("benchmarkLayers", scene::JSONValue(std::move(layers)));
    return document;
}

void usePrivateDesktopHome(const std::filesystem::path& root) {
    for (const char* name : {"data", "cache", "config", "runtime"}) {
        std::filesystem::create_directories(root / name);
        // Replaces whatever mode the folder had with 0700, which the XDG rules demand of the
        // runtime folder.
        std::filesystem::permissions(root / name, std::filesystem::perms::owner_all);
    }
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
}

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("MIREL_BENCH_DIR");
    // The UUID keeps runs that share a base folder apart.
    path_ = std::filesystem::path(
                base != nullptr ? base : std::filesystem::temp_directory_path().string()) /
            ("mirel-bench-" + support::makeLowercaseUUIDString());
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> phoneHLGClipArguments(int seconds, const std::filesystem::path& file,
                                               int variant) {
    // Variant 2 skips two seconds and turns the hue by 82 degrees. The source below is made two
    // seconds longer, so the clip still lasts `seconds`; setpts restarts time at zero, and the
    // trailing comma joins the shared filters.
    const std::string offset =
        variant == 0 ? std::string()
                     : "trim=start=" + std::to_string(variant) +
                           ",setpts=PTS-STARTPTS,hue=h=" + std::to_string(variant * 41) + ",";
    return {"-f",
            "lavfi",
            "-i",
            "testsrc2=size=1920x1080:rate=30:duration=" + std::to_string(seconds + variant),
            "-vf",
            offset +
                "rotate=a=0.25*t:fillcolor=black,zoompan=z='1+0.2*sin(on/25)':d=1:s=1920x1080:"
                "fps=30,format=gbrpf32le,zscale=tin=iec61966-2-1:pin=bt709:rin=full:t=linear:"
                "npl=100:p=bt2020,zscale=pin=bt2020:tin=linear:npl=100:t=arib-std-b67:m=bt2020nc:"
                "r=tv,format=yuv420p10le",
            "-c:v",
            "libx265",
            "-preset",
            "veryfast",
            "-x265-params",
            "log-level=error",
            "-b:v",
            "12M",
            "-tag:v",
            "hvc1",
            "-color_primaries",
            "bt2020",
            "-color_trc",
            "arib-std-b67",
            "-colorspace",
            "bt2020nc",
            file.string()};
}

}  // namespace mirel::bench
