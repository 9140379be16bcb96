#pragma once

#include "Mirel/Engine/ImageData.h"

namespace mirel::render {

// A decoded video frame, whether it is known to carry no transparency (its file's pixel format
// has no alpha), and, when it is only a part of the frame or scaled, the frame's size upright and
// where the part starts in it (a size of 0: the image is the whole frame), and how many of the
// frame's pixels the image spans (0: as many as it has; more when it was scaled down).
struct FinalVideoFrame {
    engine::ImageData image;
    bool opaque = false;
    int naturalWidth = 0;
    int naturalHeight = 0;
    int left = 0;
    int top = 0;
    int spanWidth = 0;
    int spanHeight = 0;
};

// The upright size of a video's frames and whether their pixel format has no alpha, as its track
// describes them before any is decoded.
struct FinalVideoFrameShape {
    int width = 0;
    int height = 0;
    bool opaque = false;
};

// A rectangle of a frame upright, in its pixels: the part a caller needs.
struct FinalVideoFrameRegion {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

}  // namespace mirel::render
