// One step of exposure adaptation. The target exposure (in stops) brings the scene's geometric
// mean luminance to the average grey: target = log2(averageGrey / meanLuminance), clamped to the
// minimum and maximum exposure. The exposure approaches it exponentially,
// e += (target - e) * (1 - exp(-speed * dt)), with the brightening speed when the target is
// above the current exposure and the darkening speed otherwise; a reset jumps to the target.
in vec2 uv;
out vec4 colour;
// Never set, so false: behind it the program reads `uv` as the other full-view passes do, so all
// share the software rasterizer's triangle set-up, which it builds per set of inputs read.
uniform bool readEveryInput;
uniform sampler2D measured;  // coverage-weighted log luminance per texel of the small target
uniform sampler2D previousExposure;
uniform int reset;
uniform float elapsed;
uniform float brighteningSpeed;
uniform float darkeningSpeed;
uniform float averageGrey;
uniform float minimumExposure;
uniform float maximumExposure;
// The mean of the measured texels, summed row by row in this single pixel: one pass over the
// small target instead of a mipmap chain, each level of which the software rasterizer would
// draw and flush as a pass of its own.
vec2 measuredMean() {
    ivec2 size = textureSize(measured, 0);
    vec2 sum = vec2(0.0);
    for (int y = 0; y < size.y; ++y) {
        vec2 row = vec2(0.0);
        for (int x = 0; x < size.x; ++x) {
            row += texelFetch(measured, ivec2(x, y), 0).rg;
        }
        sum += row;
    }
    return sum / float(size.x * size.y);
}
void main() {
    vec2 m = measuredMean();
    float target = 0.0;
    if (m.g > 1e-6) {
        float logMean = m.r / m.g;
        target = log2(max(averageGrey, 1e-4)) - logMean;
    }
    target = clamp(target, minimumExposure, maximumExposure);
    float exposure = target;
    if (reset == 0) {
        float previous = texelFetch(previousExposure, ivec2(0), 0).r;
        float speed = target > previous ? brighteningSpeed : darkeningSpeed;
        exposure = previous + (target - previous) * (1.0 - exp(-max(speed, 0.0) * max(elapsed, 0.0)));
    }
    colour = vec4(exposure, 0.0, 0.0, 1.0);
    if (readEveryInput) {
        colour += vec4(uv, 0.0, 0.0);
    }
}
