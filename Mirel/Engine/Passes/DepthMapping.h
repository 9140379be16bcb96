#pragma once

namespace mirel::engine {

// How distance from the camera maps to the depth buffer.
// `reversed`: the near plane at 1 and the far plane at 0 through a [0, 1] clip range, cleared to
// 0 and tested greater-or-equal. The float depth buffer's dense values near 0 then meet the
// perspective divide's coarse ones, leaving close surfaces far from a short near plane apart.
// It needs clip control (OpenGL 4.5 or ARB_clip_control).
// `conventional`: OpenGL's default, near at 0 and far at 1 through a [-1, 1] clip range.
enum class DepthMapping { conventional, reversed };

// The mapping the current context can draw with, given the one preferred.
DepthMapping supportedDepthMapping(DepthMapping preferred);

// Sets the clip range a mapping needs for a scope and restores OpenGL's default after it, so a
// context shared with other drawing (a view's) is left as it was found.
class DepthMappingScope {
public:
    explicit DepthMappingScope(DepthMapping mapping);
    ~DepthMappingScope();
    DepthMappingScope(const DepthMappingScope&) = delete;
    DepthMappingScope& operator=(const DepthMappingScope&) = delete;

private:
    bool changed_ = false;
};

}  // namespace mirel::engine
