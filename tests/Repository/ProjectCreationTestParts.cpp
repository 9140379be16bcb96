/*
 * Lists what a creation left in three folders of the temporary library, through one helper that
 * takes the folder and a name suffix, and hashes text for comparison.
 */
#include "Repository/ProjectCreationTestParts.h"

#include <algorithm>

#include "Mirel/Support/SHA256.h"

namespace mirel::repository::testing {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> entries(const fs::path& folder, const std::string& suffix) {
    std::vector<std::string> names;
    std::error_code error;
    // The error code overloads do not throw: a folder that was never made gives an empty list, and
    // a failure partway ends the list early.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.ends_with(suffix)) {
            names.push_back(name);
        }
    }
    // Directory order is unspecified, so sorting lets a test compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> ProjectCreationTestParts::packageNames() const {
    return entries(library.root(), ".mirel");
}

std::vector<std::string> ProjectCreationTestParts::stagingEntries() const {
    return entries(library.root() / ".staging", "");
}

std::vector<std::string> ProjectCreationTestParts::receiptFiles() const {
    return entries(library.root() / ".requests" / "v2", "");
}

std::string sha256OfText(const std::string& text) {
    return support::sha256Hex(text);
}

}  // namespace mirel::repository::testing
