#pragma once

#include <string>
#include <vector>

#include "Mirel/Engine/Quaternion.h"
#include "Mirel/Engine/Vector3.h"

namespace mirel::devicepreview {

// One articulation node turned to a value: its rotation is `radians` about `axis`.
struct PreviewArticulation {
    std::string nodeName;
    engine::Vector3 axis;
    float radians = 0;
};

// One device model placed in the preview scene.
struct PreviewDevice {
    std::string modelPath;
    engine::Vector3 position;
    engine::Quaternion rotation;
    std::vector<PreviewArticulation> articulations;
    // Nodes left out of the picture (a contact shadow that only suits a device lying down).
    std::vector<std::string> hiddenNodes;
};

// One preview image: what it shows, the direction it is seen from (the camera orbits the
// devices' bounds: yaw turns it towards +X, elevation lifts it above the horizon) and where the
// PNG goes.
struct PreviewJob {
    std::string outputPath;
    int width = 0;
    int height = 0;
    float yawDegrees = 0;
    float elevationDegrees = 0;
    std::vector<PreviewDevice> devices;
};

// Reads the job file devicegen writes: {"previews": [{"output", "width", "height",
// "yawDegrees", "elevationDegrees", "devices": [{"model", "position": [x, y, z],
// "rotation": [x, y, z, w], "articulations": [{"node", "axis": [x, y, z], "radians"}],
// "hiddenNodes": [name]}]}]}.
// Throws std::runtime_error naming what is wrong.
std::vector<PreviewJob> readPreviewJobs(const std::string& path);

}  // namespace mirel::devicepreview
