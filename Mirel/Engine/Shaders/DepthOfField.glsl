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
#include "CircleOfConfusion.glsl"
uniform sampler2D scene;
uniform vec2 texel;
const int kMaxSamples = 232;
uniform int sampleCount;
uniform vec3 samples[kMaxSamples];  // xy offset in the unit polygon, z its polygon radius rho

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
