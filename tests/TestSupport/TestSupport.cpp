/*
 * Helpers for reading fixtures, building long texts and working in a temporary folder that cleans
 * up after itself.
 */
#include "TestSupport/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace mirel::testing {

std::string readFixture(const std::string& relativePath) {
    const std::filesystem::path path = std::filesystem::path(MIREL_TEST_FIXTURES) / relativePath;
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        // Throwing keeps a wrong path from passing as an empty fixture.
        throw std::runtime_error("missing fixture " + path.string());
    }
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

std::string repeated(std::string_view unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

TemporaryDirectory::TemporaryDirectory() {
    // mkdtemp writes the folder's final name over the six X characters, so it needs a modifiable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "mirel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace mirel::testing
