#pragma once

#include <vector>

#include "Mirel/Engine/ImageData.h"

namespace mirel::render {

// The rendered images of one output frame, in time order: one, or two time-shifted samples when
// jittering. All have the output size; the encoders average them into the frame.
using FrameSamples = std::vector<engine::ImageData>;

}  // namespace mirel::render
