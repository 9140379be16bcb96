/*
 * Locates the source tree's Resources folder from the fixtures path and clones it into a temporary
 * directory, so tests can damage files without touching the shipped ones.
 */
#include "Catalog/Devices/CatalogCopy.h"

#include <fstream>

namespace mirel::catalog::testing {

std::filesystem::path shippedResources() {
    // Two levels up: a fixtures path of /src/tests/Fixtures gives /src/Resources. A trailing slash
    // would use up one of the two steps.
    return std::filesystem::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources";
}

CatalogCopy::CatalogCopy() : resources_(directory_.path() / "Resources") {
    std::filesystem::copy(shippedResources(), resources_, std::filesystem::copy_options::recursive);
}

void CatalogCopy::overwrite(const std::filesystem::path& relative, const std::string& bytes) const {
    std::ofstream(resources_ / relative, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace mirel::catalog::testing
