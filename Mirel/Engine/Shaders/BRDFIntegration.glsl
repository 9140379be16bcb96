// The environment BRDF lookup table of the split-sum approximation (Karis 2013): for NdotV (u)
// and roughness (v), the scale (r) and bias (g) applied to F0 so that
// integral of BRDF * cos = F0 * scale + bias, with the height-correlated Smith GGX visibility.
#include "Common.glsl"
#include "GGXSampling.glsl"
in vec2 uv;
out vec4 colour;

float visibilitySmithGGXCorrelated(float nDotV, float nDotL, float a) {
    float a2 = a * a;
    float v = nDotL * sqrt(nDotV * nDotV * (1.0 - a2) + a2);
    float l = nDotV * sqrt(nDotL * nDotL * (1.0 - a2) + a2);
    return 0.5 / max(v + l, 1e-6);
}

void main() {
    float nDotV = max(uv.x, 1e-3);
    float roughness = uv.y;
    float a = max(roughness * roughness, 1e-3);
    vec3 v = vec3(sqrt(1.0 - nDotV * nDotV), 0.0, nDotV);
    vec2 sum = vec2(0.0);
    const uint count = 512u;
    for (uint i = 0u; i < count; ++i) {
        vec3 h = ggxHalfVector(hammersley(i, count), a);
        vec3 l = 2.0 * dot(v, h) * h - v;
        float nDotL = max(l.z, 0.0);
        float nDotH = max(h.z, 0.0);
        float vDotH = clamp(dot(v, h), 0.0, 1.0);
        if (nDotL > 0.0) {
            // BRDF * NdotL / pdf with pdf = D * NdotH / (4 VdotH).
            float g = visibilitySmithGGXCorrelated(nDotV, nDotL, a) * 4.0 * nDotL * vDotH / nDotH;
            float fc = pow(1.0 - vDotH, 5.0);
            sum += vec2((1.0 - fc) * g, fc * g);
        }
    }
    colour = vec4(sum / float(count), 0.0, 1.0);
}
