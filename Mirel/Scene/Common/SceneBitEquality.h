#pragma once

#include <bit>
#include <cstdint>

namespace mirel::scene {

// Whether two numbers have the same bits: unlike ==, tells -0 from 0 and finds a NaN equal to
// itself, so that a stored value is kept only when it would be written back unchanged.
inline bool isSameBits(double lhs, double rhs) {
    return std::bit_cast<std::uint64_t>(lhs) == std::bit_cast<std::uint64_t>(rhs);
}

}  // namespace mirel::scene
