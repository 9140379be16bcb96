// Thin-lens depth of field. The circle of confusion of a point at distance z, for a lens of
// focal length f and f-stop N focused at S, has diameter c = (f / N) * f * |z - S| / (z * (S - f))
// on the sensor; `cocScale` carries every constant factor so the radius in pixels is
// cocScale * |z - S| / z. Gathered as scatter: a sample at polygon-normalised distance rho
// reaches this pixel when its own radius covers rho * maxRadius; each counts with the inverse of
// its blur area so energy is conserved, and samples behind this pixel cannot blur over it more
// than it is blurred itself. Sample offsets fill a regular polygon, giving the aperture blades.
// Runs at half resolution (texel is the full image's, the taps read the full-resolution scene
// and depth); DepthOfFieldComposite.glsl blends it back where the blur is wide. alpha carries
// the premultiplied alpha; the written colour keeps it.
in vec2 uv;
layout(location = 0) out vec4 colour;
uniform sampler2D scene;
uniform sampler2D depth;
uniform vec2 texel;
uniform float near;
uniform float far;
uniform bool reversedDepth;  // depth 1 at the near plane and 0 at the far plane
uniform float focusDistance;
uniform float cocScale;
uniform float maxRadius;
const int kMaxSamples = 232;
uniform int sampleCount;
uniform vec3 samples[kMaxSamples];  // xy offset in the unit polygon, z its polygon radius rho

// The distance along the view axis of the surface at `at`, inverting the perspective depth
// mapping: conventional depth d = (1 / near - 1 / z) / (1 / near - 1 / far), reversed 1 - d.
float viewDistance(vec2 at) {
    float d = texture(depth, at).r;
    if (reversedDepth) {
        return near * far / (near + d * (far - near));
    }
    return near * far / (far - d * (far - near));
}

float cocRadius(float z) {
    return min(cocScale * abs(z - focusDistance) / max(z, 1e-6), maxRadius);
}

void main() {
    float centreZ = viewDistance(uv);
    float centreCoC = cocRadius(centreZ);
    float centreWeight = 1.0 / max(centreCoC * centreCoC, 1.0);
    vec4 sum = texture(scene, uv) * centreWeight;
    float weights = centreWeight;
    for (int i = 0; i < sampleCount; ++i) {
        vec2 at = uv + samples[i].xy * maxRadius * texel;
        float z = viewDistance(at);
        float coc = cocRadius(z);
        if (z > centreZ) {
            coc = min(coc, centreCoC);
        }
        float reach = samples[i].z * maxRadius;
        float w = clamp(coc - reach + 0.5, 0.0, 1.0) / max(coc * coc, 1.0);
        sum += texture(scene, at) * w;
        weights += w;
    }
    colour = sum / weights;
}
