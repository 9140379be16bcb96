#pragma once

#include <cstdint>

namespace mirel::engine {

enum BillboardAxis : std::uint8_t {
    billboardAxisX = 1,
    billboardAxisY = 2,
    billboardAxisZ = 4,
    billboardAxisAll = 7,
};

// Turns a node so its +Z axis faces the point of view every frame, replacing its own world
// orientation; its children turn with it. With every axis free the node takes the camera's
// orientation (text stays parallel to the screen); with only Y free it turns about its vertical
// axis alone.
struct BillboardConstraint {
    std::uint8_t freeAxes = billboardAxisAll;

    friend bool operator==(const BillboardConstraint&, const BillboardConstraint&) = default;
};

}  // namespace mirel::engine
