#pragma once

#include <filesystem>
#include <optional>

namespace mirel::render {

// What the output transactions read of one file-system item: its kind, seen without following a
// link at the item itself, and its canonical path (every link resolved).
struct RenderOutputItem {
    bool exists = false;  // the path names something (a dangling link counts)
    bool isFolder = false;
    bool isRegularFile = false;
    bool isSymbolicLink = false;
    std::optional<std::filesystem::path> canonicalPath;

    // Nothing for a path whose status cannot be read (missing, no permission on a folder above).
    static std::optional<RenderOutputItem> read(const std::filesystem::path& path);
    // Whether something exists at the path, following links (a dangling link does not count).
    static bool existsFollowingLinks(const std::filesystem::path& path);
    // Whether the effective user may write into the item (false when known not to).
    static bool isWritable(const std::filesystem::path& path);
};

}  // namespace mirel::render
