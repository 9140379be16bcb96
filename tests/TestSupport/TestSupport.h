#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mirel::testing {

// The text of a file under tests/fixtures, e.g. readFixture("Scene/minimal.json").
std::string readFixture(const std::string& relativePath);

// `unit` written `count` times in a row, for texts at and past a length limit.
std::string repeated(std::string_view unit, int count);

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
