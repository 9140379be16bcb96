// The longest motion vector in each tile of `tileSize` x `tileSize` pixels (the tile-max step of
// McGuire et al., "A Reconstruction Filter for Plausible Motion Blur", 2012).
in vec2 uv;
out vec4 colour;
uniform sampler2D motion;
uniform int tileSize;
uniform vec2 tileCount;  // the size of the target, one texel per tile
void main() {
    // This texel, from `uv` (within a hair of its centre) rather than the fragment position: then
    // every full-view pass reads the same inputs and they share the software rasterizer's
    // triangle set-up, which it builds per set of inputs read.
    ivec2 origin = ivec2(uv * tileCount) * tileSize;
    ivec2 size = textureSize(motion, 0);
    vec2 longest = vec2(0.0);
    for (int y = 0; y < tileSize; ++y) {
        for (int x = 0; x < tileSize; ++x) {
            ivec2 p = min(origin + ivec2(x, y), size - 1);
            vec2 m = texelFetch(motion, p, 0).rg;
            if (dot(m, m) > dot(longest, longest)) {
                longest = m;
            }
        }
    }
    colour = vec4(longest, 0.0, 1.0);
}
