// Puts the half-resolution depth-of-field gather back at full resolution: each pixel takes the
// sharp scene where its own circle of confusion is under a pixel and a half, the gathered blur
// where it is over two and a half, and a smooth mix between; the blur is read with weights that
// favour half-resolution texels at this pixel's depth, so an object in focus leaves no halo
// on the blurred background around it (a joint bilateral upsample).
in vec2 uv;
layout(location = 0) out vec4 colour;
#include "CircleOfConfusion.glsl"
uniform sampler2D scene;
uniform sampler2D blurred;
uniform vec2 blurredTexel;  // one texel of the half-resolution gather

void main() {
    vec4 sharp = texture(scene, uv);
    float z = viewDistance(uv);
    float coc = cocRadius(z);
    float amount = smoothstep(1.5, 2.5, coc);
    if (amount <= 0.0) {
        colour = sharp;
        return;
    }
    // The four half-resolution texels around this pixel, weighted bilinearly and by how close
    // their depth is to this pixel's.
    vec2 position = uv / blurredTexel - 0.5;
    vec2 base = floor(position);
    vec2 f = position - base;
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 offset = vec2(i & 1, i >> 1);
        vec2 at = (base + offset + 0.5) * blurredTexel;
        vec2 bilinear = mix(1.0 - f, f, offset);
        float zAt = viewDistance(at);
        float w = bilinear.x * bilinear.y / (1e-3 + abs(zAt - z) / max(z, 1e-6));
        sum += texture(blurred, at) * w;
        weights += w;
    }
    vec4 blur = weights > 0.0 ? sum / weights : texture(blurred, uv);
    colour = mix(sharp, blur, amount);
}
