/*
 * Reads an item's kind and resolved path in separate system calls, so the answers are a snapshot
 * that may be outdated by the time they are used.
 */
#include "Mirel/Render/Transactions/RenderOutputItem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace mirel::render {

std::optional<RenderOutputItem> RenderOutputItem::read(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    RenderOutputItem item;
    item.exists = true;
    item.isFolder = S_ISDIR(status.st_mode);
    item.isRegularFile = S_ISREG(status.st_mode);
    item.isSymbolicLink = S_ISLNK(status.st_mode);
    // realpath allocates the buffer, hence the deleter calling free. It returns null for a
    // dangling link, so such an item exists and is a link but has no canonical path.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (resolved) {
        item.canonicalPath = std::filesystem::path(resolved.get());
    }
    return item;
}

bool RenderOutputItem::existsFollowingLinks(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool RenderOutputItem::isWritable(const std::filesystem::path& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

}  // namespace mirel::render
