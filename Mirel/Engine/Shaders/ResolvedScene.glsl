// Reads the scene image straight from its multisampled target, each texel the mean of its
// samples as a resolve would give it, so a frame without further effects skips the resolve pass.
uniform sampler2DMS sceneSamples;
uniform int sampleCount;

vec4 resolvedTexel(ivec2 p) {
    vec4 sum = vec4(0.0);
    for (int i = 0; i < sampleCount; ++i) {
        sum += texelFetch(sceneSamples, p, i);
    }
    return sum / float(sampleCount);
}

// Bilinear read of the resolved image at `at`, clamped to its edge like the resolved texture.
vec4 resolvedAt(vec2 at) {
    ivec2 size = textureSize(sceneSamples);
    vec2 t = at * vec2(size) - 0.5;
    vec2 f = fract(t);
    ivec2 low = clamp(ivec2(floor(t)), ivec2(0), size - 1);
    ivec2 high = clamp(ivec2(floor(t)) + 1, ivec2(0), size - 1);
    vec4 bottom = mix(resolvedTexel(low), resolvedTexel(ivec2(high.x, low.y)), f.x);
    vec4 top = mix(resolvedTexel(ivec2(low.x, high.y)), resolvedTexel(high), f.x);
    return mix(bottom, top, f.y);
}
