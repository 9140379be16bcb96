#pragma once

#include <cstddef>
#include <string>

#include "Mirel/Scene/Library/ResourceAccessKind.h"

namespace mirel::scene {

// One downloadable resource a project was created from.
struct ExternalProjectResourceAccessRoot {
    std::string resourceCode;
    ResourceAccessKind kind = ResourceAccessKind::device;

    friend bool operator==(const ExternalProjectResourceAccessRoot&,
                           const ExternalProjectResourceAccessRoot&) = default;
    std::size_t hash() const;
};

// Access-root order: by the kind's raw text ("device" before "template"), then by resource code,
// both compared by code point.
bool isOrderedBefore(const ExternalProjectResourceAccessRoot& lhs,
                     const ExternalProjectResourceAccessRoot& rhs);

}  // namespace mirel::scene

template <>
struct std::hash<mirel::scene::ExternalProjectResourceAccessRoot> {
    std::size_t operator()(
        const mirel::scene::ExternalProjectResourceAccessRoot& root) const noexcept {
        return root.hash();
    }
};
