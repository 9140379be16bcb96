#pragma once

#include <filesystem>
#include <string>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "TestSupport/TestSupport.h"

namespace mirel::catalog::testing {

// The shipped resources folder (Resources/ of the source tree).
std::filesystem::path shippedResources();

// A private copy of the shipped resources that a test may damage.
class CatalogCopy {
public:
    CatalogCopy();
    const std::filesystem::path& resources() const { return resources_; }
    std::filesystem::path devices() const { return resources_ / "Devices"; }
    // Replaces a file's content, keeping nothing of the old bytes.
    void overwrite(const std::filesystem::path& relative, const std::string& bytes) const;

private:
    mirel::testing::TemporaryDirectory directory_;
    std::filesystem::path resources_;
};

// Whether `call` fails with the resource-integrity code.
bool failsAsIntegrity(auto call) {
    try {
        call();
    } catch (const scene::ProjectOperationFailure& failure) {
        return failure.code == scene::ProjectOperationFailure::Code::resourceIntegrityFailed;
    }
    return false;
}

}  // namespace mirel::catalog::testing
