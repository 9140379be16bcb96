/*
 * Walks the path one component at a time and stops at the first improper one. An empty path, a
 * leading slash and a trailing slash all fail through an empty component.
 */
#include "Mirel/Support/RelativePathText.h"

#include <cstddef>

namespace mirel::support {

bool hasOnlyProperPathComponents(std::string_view path) {
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view component = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        // For "a/" this gives 2, the path's length: substr still accepts it and yields the empty
        // component that is refused.
        start = slash + 1;
    }
}

}  // namespace mirel::support
