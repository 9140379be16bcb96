#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render::testing {

// A temporary project package and an export folder beside it.
struct RenderTransactionTestFolders {
    mirel::testing::TemporaryDirectory root;
    std::filesystem::path package = root.path() / "Launch.mirel";
    std::filesystem::path exports = root.path() / "Exports";

    RenderTransactionTestFolders();
};

// A small tmpfs mounted on a new folder for the life of the object, where the machine allows
// mounting (a privileged test run); `mounted()` says whether it is.
class ScopedSmallVolume {
public:
    ScopedSmallVolume(const std::filesystem::path& folder, const std::string& options);
    ~ScopedSmallVolume();
    ScopedSmallVolume(const ScopedSmallVolume&) = delete;
    ScopedSmallVolume& operator=(const ScopedSmallVolume&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

void writeText(const std::filesystem::path& path, const std::string& text);
std::string readText(const std::filesystem::path& path);
// The code of the ProjectOperationFailure the operation throws (a test failure when none).
template <typename Operation>
scene::ProjectOperationFailure::Code failureCode(Operation&& operation) {
    try {
        operation();
    } catch (const scene::ProjectOperationFailure& failure) {
        return failure.code;
    }
    ADD_FAILURE() << "no failure";
    return scene::ProjectOperationFailure::Code::internalError;
}

// Names in the folder, sorted.
std::vector<std::string> entryNames(const std::filesystem::path& folder);

}  // namespace mirel::render::testing
