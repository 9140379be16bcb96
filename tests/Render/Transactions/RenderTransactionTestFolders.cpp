/*
 * Builds the folders that render transaction tests work in, can mount a small volume for them, and
 * writes, reads and lists files there.
 */
#include "Render/Transactions/RenderTransactionTestFolders.h"

#include <sys/mount.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace mirel::render::testing {

RenderTransactionTestFolders::RenderTransactionTestFolders() {
    // The member initializers have already derived both paths from `root`. Creating Assets creates
    // the package folder above it too.
    std::filesystem::create_directories(package / "Assets");
    std::filesystem::create_directories(exports);
}

ScopedSmallVolume::ScopedSmallVolume(const std::filesystem::path& folder,
                                     const std::string& options)
    : folder_(folder) {
    std::filesystem::create_directories(folder);
    // A refused mount does not throw: `mounted_` stays false, and the destructor then leaves the
    // folder alone.
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

ScopedSmallVolume::~ScopedSmallVolume() {
    // MNT_DETACH removes the volume from the tree even while files on it are open.
    if (mounted_) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << text;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::vector<std::string> entryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order, so the names are sorted.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace mirel::render::testing
