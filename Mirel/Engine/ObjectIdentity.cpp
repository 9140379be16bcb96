/*
 * Hands out identities from one atomic counter; relaxed ordering still keeps them distinct.
 */
#include "Mirel/Engine/ObjectIdentity.h"

#include <atomic>

namespace mirel::engine {

std::uint64_t nextObjectIdentity() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace mirel::engine
