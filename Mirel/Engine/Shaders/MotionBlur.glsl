// Motion blur from per-pixel screen motion (camera and object motion since the previous frame),
// a simplified reconstruction filter after McGuire et al. 2012: samples are taken along the
// largest motion of the neighbouring tiles, over a streak of length |motion| * intensity centred
// on the pixel; a sample counts when its own streak, or this pixel's, reaches the distance
// between them. A point moving v pixels per frame becomes a streak of v * intensity pixels.
in vec2 uv;
out vec4 colour;
uniform sampler2D scene;
uniform sampler2D motion;
uniform sampler2D tileMax;
uniform vec2 viewSize;
uniform float intensity;
const int kSamples = 24;

vec2 dominantMotion() {
    ivec2 tiles = textureSize(tileMax, 0);
    ivec2 tile = ivec2(uv * vec2(tiles));
    vec2 longest = vec2(0.0);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec2 m = texelFetch(tileMax, clamp(tile + ivec2(x, y), ivec2(0), tiles - 1), 0).rg;
            if (dot(m, m) > dot(longest, longest)) {
                longest = m;
            }
        }
    }
    return longest;
}

void main() {
    vec4 centre = texture(scene, uv);
    vec2 streak = dominantMotion() * intensity * viewSize;  // in pixels
    float streakLength = length(streak);
    if (streakLength < 0.5) {
        colour = centre;
        return;
    }
    float centreLength = length(texture(motion, uv).rg * intensity * viewSize);
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = 0; i < kSamples; ++i) {
        float t = (float(i) + 0.5) / float(kSamples) - 0.5;
        vec2 at = uv + streak * t / viewSize;
        float distance = abs(t) * streakLength;
        float sampleLength = length(texture(motion, at).rg * intensity * viewSize);
        // Each streak covers half its length on either side of where the point is now.
        float w = max(step(distance, 0.5 * sampleLength), step(distance, 0.5 * centreLength));
        sum += texture(scene, at) * w;
        weights += w;
    }
    float coveredByOthers = weights / float(kSamples);
    if (weights > 0.0) {
        colour = mix(centre, sum / weights, coveredByOthers);
    } else {
        colour = centre;
    }
}
