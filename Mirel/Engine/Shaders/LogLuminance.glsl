// Measures the scene for exposure adaptation: per texel of a small target, the coverage-weighted
// log2 luminance (r = alpha * log2 L, g = alpha) of four taps of the HDR image. The mean over
// the target then gives the geometric mean luminance exp2(r / g) of what is covered.
// MULTISAMPLED 1 reads the image from its multisampled target (see ResolvedScene.glsl).
#include "Common.glsl"
#ifndef MULTISAMPLED
#define MULTISAMPLED 0
#endif
in vec2 uv;
out vec4 colour;
#if MULTISAMPLED
#include "ResolvedScene.glsl"
#else
uniform sampler2D scene;
#endif
uniform vec2 texel;  // of the small target
void main() {
    vec2 r = vec2(0.0);
    for (int i = 0; i < 4; ++i) {
        vec2 offset = (vec2(i & 1, i >> 1) - 0.5) * 0.5 * texel;
#if MULTISAMPLED
        vec4 c = resolvedAt(uv + offset);
#else
        vec4 c = texture(scene, uv + offset);
#endif
        float a = clamp(c.a, 0.0, 1.0);
        float l = a > 0.0 ? luminance(c.rgb / a) : 0.0;
        r += vec2(a * log2(max(l, 1e-5)), a);
    }
    colour = vec4(r * 0.25, 0.0, 1.0);
}
