#pragma once

#include <stop_token>

#include "Mirel/Engine/ImageData.h"

namespace mirel::render {

// One offline render session: the scene of one document snapshot, rebuilt off screen for one
// export, posed and rendered for any timeline time. Used by one caller, one call at a time.
class FinalRenderSessionRendering {
public:
    virtual ~FinalRenderSessionRendering() = default;
    // The frame at `timeSeconds` (any time, also earlier than the last), with 4x multisampling
    // when `antialiasing`. Throws ProjectOperationFailure or support::OperationCancelled.
    virtual engine::ImageData image(double timeSeconds, bool antialiasing,
                                    std::stop_token stop) = 0;
};

}  // namespace mirel::render
