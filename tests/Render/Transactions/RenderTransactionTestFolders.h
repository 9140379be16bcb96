#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/TestSupport.h"

namespace mirel::render::testing {

// A temporary project package and an export folder beside it.
struct RenderTransactionTestFolders {
    mirel::testing::TemporaryDirectory root;
    std::filesystem::path package = root.path() / "Launch.mirel";
    std::filesystem::path exports = root.path() / "Exports";

    RenderTransactionTestFolders();
};

void writeText(const std::filesystem::path& path, const std::string& text);
std::string readText(const std::filesystem::path& path);
// Names in the folder, sorted.
std::vector<std::string> entryNames(const std::filesystem::path& folder);

}  // namespace mirel::render::testing
