// The longest motion vector in each tile of `tileSize` x `tileSize` pixels (the tile-max step of
// McGuire et al., "A Reconstruction Filter for Plausible Motion Blur", 2012).
in vec2 uv;
out vec4 colour;
uniform sampler2D motion;
uniform int tileSize;
void main() {
    ivec2 origin = ivec2(gl_FragCoord.xy) * tileSize;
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
