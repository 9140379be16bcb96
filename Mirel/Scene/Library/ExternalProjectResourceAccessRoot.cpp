/*
 * Gives access roots a hash and a sort order, both built on the kind's text and the resource code,
 * the same two fields that equality compares.
 */
#include "Mirel/Scene/Library/ExternalProjectResourceAccessRoot.h"

#include <functional>
#include <string_view>

namespace mirel::scene {

std::size_t ExternalProjectResourceAccessRoot::hash() const {
    const std::size_t codeHash = std::hash<std::string>{}(resourceCode);
    const std::size_t kindHash = std::hash<std::string_view>{}(toString(kind));
    // The kind's hash is mixed with shifted copies of the code's hash, so the two parts play
    // different roles and equal part hashes do not simply cancel out.
    return codeHash ^ (kindHash + 0x9e3779b97f4a7c15ULL + (codeHash << 6) + (codeHash >> 2));
}

bool isOrderedBefore(const ExternalProjectResourceAccessRoot& lhs,
                     const ExternalProjectResourceAccessRoot& rhs) {
    // UTF-8 byte order is code point order.
    const std::string_view lhsKind = toString(lhs.kind);
    const std::string_view rhsKind = toString(rhs.kind);
    if (lhsKind != rhsKind) {
        return lhsKind < rhsKind;
    }
    return lhs.resourceCode < rhs.resourceCode;
}

}  // namespace mirel::scene
