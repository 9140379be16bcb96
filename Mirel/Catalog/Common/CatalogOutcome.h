#pragma once

#include <utility>
#include <variant>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {

// The stored result of a shared catalog load: its value, or the failure it ended with.
template <typename T>
struct CatalogOutcome {
    std::variant<T, scene::ProjectOperationFailure> result;

    // The value, or the stored failure thrown.
    const T& valueOrThrow() const {
        if (const auto* failure = std::get_if<scene::ProjectOperationFailure>(&result)) {
            throw *failure;
        }
        return std::get<T>(result);
    }
};

}  // namespace mirel::catalog
