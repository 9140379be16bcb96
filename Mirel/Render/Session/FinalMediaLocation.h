#pragma once

#include <filesystem>

namespace mirel::render {

// A media file of a project: the package (or snapshot content) folder and the record's relative
// path. Readers open it only through repository::PackageMediaFileHandle, never by joining the
// two, so that nothing in the package can redirect the read outside it.
struct FinalMediaLocation {
    std::filesystem::path contentRoot;
    std::filesystem::path relativePath;
    friend bool operator==(const FinalMediaLocation&, const FinalMediaLocation&) = default;
};

}  // namespace mirel::render
