#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The files a media import must refuse, and a picture of a package to prove that a refused
// import changed nothing in it. Shared by the background, environment and audio import tests.
namespace mirel::scene::testing {

struct BadSource {
    std::string name;
    std::filesystem::path path;
};

inline void writeFileBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// One source of each kind under `folder`, every one named with `extension`: a truncated copy of
// `valid`, an empty file, text in place of media, a sparse file one byte over `byteLimit` that
// starts like `valid`, a symbolic link to a good copy, a FIFO and a folder; and, when given, a
// file whose header claims a picture over the pixel limits.
inline std::vector<BadSource> makeBadSources(const std::filesystem::path& folder,
                                             const std::string& extension, const std::string& valid,
                                             std::int64_t byteLimit,
                                             const std::optional<std::string>& overPixelLimit) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    std::vector<BadSource> sources;
    const auto add = [&](const std::string& name) {
        sources.push_back({name, folder / (name + "." + extension)});
        return sources.back().path;
    };
    writeFileBytes(add("truncated"), valid.substr(0, valid.size() / 2));
    writeFileBytes(add("zero-length"), "");
    writeFileBytes(add("wrong-content"), "This is a text file, not media.\n");
    const fs::path oversized = add("over-size-limit");
    writeFileBytes(oversized, valid);
    fs::resize_file(oversized, static_cast<std::uintmax_t>(byteLimit) + 1);
    if (overPixelLimit) {
        writeFileBytes(add("over-pixel-limit"), *overPixelLimit);
    }
    const fs::path target = folder / ("link-target." + extension);
    writeFileBytes(target, valid);
    fs::create_symlink(target, add("symbolic-link"));
    ::mkfifo(add("fifo").c_str(), 0600);
    fs::create_directory(add("folder"));
    return sources;
}

// Every regular file below `root` with its bytes; directories are left out (a refused import
// may leave an empty staging folder behind).
inline std::map<std::string, std::string> packageFiles(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            std::ifstream stream(entry.path(), std::ios::binary);
            files[entry.path().lexically_relative(root).string()] =
                std::string(std::istreambuf_iterator<char>(stream), {});
        }
    }
    return files;
}

}  // namespace mirel::scene::testing
