#pragma once

#include <limits>

// The non-finite numbers the validators must refuse.
namespace mirel::scene::numbertest {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace mirel::scene::numbertest
