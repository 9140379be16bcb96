#pragma once

#include <cstdint>

namespace mirel::engine {

// A process-wide identifier for engine objects (nodes, geometries, images), never 0 and never
// reused, so caches keyed by it cannot confuse a new object with a destroyed one.
std::uint64_t nextObjectIdentity();

}  // namespace mirel::engine
