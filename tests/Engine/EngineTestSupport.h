/*
 * Compares vectors and matrices component by component within an absolute tolerance, 1e-4 by
 * default, for the engine's tests.
 */
#pragma once

#include <gtest/gtest.h>

#include "Mirel/Engine/Matrix4.h"
#include "Mirel/Engine/Vector3.h"

namespace mirel::engine::testing {

inline constexpr float kPi = 3.14159265358979f;

inline void expectNear(mirel::engine::Vector3 actual, mirel::engine::Vector3 expected,
                       float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void expectNear(const mirel::engine::Matrix4& actual, const mirel::engine::Matrix4& expected,
                       float tolerance = 1e-4f) {
    // EXPECT_NEAR does not stop the test, so one run reports every element that differs, by its
    // storage index.
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
    }
}

}  // namespace mirel::engine::testing
