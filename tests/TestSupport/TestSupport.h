#pragma once

#include <filesystem>
#include <string>

namespace mirel::testing {

// The text of a file under tests/fixtures, e.g. readFixture("Scene/minimal.json").
std::string readFixture(const std::string& relativePath);

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace mirel::testing
