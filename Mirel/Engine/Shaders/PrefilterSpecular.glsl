// Prefiltered specular environment for one roughness level (the split-sum approximation of
// Karis, "Real Shading in Unreal Engine 4", 2013): the radiance convolved with the GGX lobe for
// N = V = R, importance sampled with Hammersley points. Samples read a lower mip of the source by
// their solid angle ("filtered importance sampling", Krivanek and Colbert 2008) to avoid noise.
#include "Common.glsl"
#include "CubeFace.glsl"
#include "GGXSampling.glsl"
in vec2 uv;
out vec4 colour;
uniform int face;
uniform float roughness;
uniform float sourceSize;
uniform int sampleCount;
uniform samplerCube source;

vec3 importanceSampleGGX(vec2 xi, float a, vec3 n) {
    vec3 h = ggxHalfVector(xi, a);
    vec3 up = abs(n.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    vec3 tangentX = normalize(cross(up, n));
    vec3 tangentY = cross(n, tangentX);
    return tangentX * h.x + tangentY * h.y + n * h.z;
}

void main() {
    vec3 n = cubeFaceDirection(face, uv);
    if (roughness <= 0.0) {
        colour = vec4(textureLod(source, n, 0.0).rgb, 1.0);
        return;
    }
    float a = roughness * roughness;
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    uint count = uint(sampleCount);
    float texelSolidAngle = 4.0 * PI / (6.0 * sourceSize * sourceSize);
    for (uint i = 0u; i < count; ++i) {
        vec3 h = importanceSampleGGX(hammersley(i, count), a, n);
        vec3 l = normalize(2.0 * dot(n, h) * h - n);
        float nDotL = dot(n, l);
        if (nDotL > 0.0) {
            float nDotH = max(dot(n, h), 0.0);
            float d = a * a / (PI * pow(nDotH * nDotH * (a * a - 1.0) + 1.0, 2.0));
            float pdf = d / 4.0 + 1e-4;  // D * NdotH / (4 VdotH) with N = V
            float sampleSolidAngle = 1.0 / (float(count) * pdf);
            float level = max(0.5 * log2(sampleSolidAngle / texelSolidAngle) + 1.0, 0.0);
            sum += textureLod(source, l, level).rgb * nDotL;
            weight += nDotL;
        }
    }
    colour = vec4(sum / max(weight, 1e-4), 1.0);
}
