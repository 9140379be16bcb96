// Shades a surface in linear HDR and writes premultiplied colour plus its screen motion.
// Physically based model: Lambert diffuse plus Cook-Torrance specular with the GGX (Trowbridge-
// Reitz) distribution, height-correlated Smith visibility and Schlick's Fresnel, metal-roughness
// parameterisation (F0 = mix(0.04, base colour, metalness)); image-based lighting with order-2
// spherical-harmonic irradiance (Ramamoorthi and Hanrahan 2001) and the split-sum prefiltered
// specular (Karis 2013), optionally from a local probe with box-parallax correction (Lagarde
// 2012). Specular energy lost by the single-scattering lobe is restored by the multiple-scattering
// compensation 1 + F0 (1 / E - 1), E the lobe's directional albedo for F0 = 1 (Fdez-Aguera 2019,
// as in Filament). Shaded values are kept finite and below the half-float range, so a mirror
// highlight saturates instead of overflowing. The constant model outputs base colour plus
// emission, unlit. A transmissive surface (thin clear glass) lets the given share of its diffuse
// part and coverage through and keeps its reflection whole, so glass reflects at full strength
// over what lies behind it. A display's pixels are marked in a third output, its share of the
// pixel's coverage (premultiplied like the colour, so that surfaces blended over it take their
// part away), which tone mapping keeps out of the HDR exposure and tone curve.
//
// Each combination of features is compiled as a variant of its own: MAP_MASK (bit 0 base, 1
// metalness, 2 roughness, 3 occlusion, 4 normal, 5 emission), SHADING_MODEL (0 physically based,
// 1 constant), ENVIRONMENT, PROBE, SHADOW and BASE_BACKED (0 or 1). A software rasterizer runs
// both sides of a branch over its pixels, so paths a surface does not use are left out of its
// program instead.
#include "Common.glsl"
#ifndef MAP_MASK
#define MAP_MASK 63
#endif
#ifndef SHADING_MODEL
#define SHADING_MODEL 0
#endif
#ifndef ENVIRONMENT
#define ENVIRONMENT 1
#endif
#ifndef PROBE
#define PROBE 1
#endif
#ifndef SHADOW
#define SHADOW 1
#endif
#ifndef BASE_BACKED
#define BASE_BACKED 0
#endif
const int mapMask = MAP_MASK;
const int shadingModel = SHADING_MODEL;
const int environmentEnabled = ENVIRONMENT;
const int probeEnabled = PROBE;
const int shadowEnabled = SHADOW;
const int baseBacked = BASE_BACKED;
in vec3 worldPosition;
in vec3 worldNormal;
in vec4 worldTangent;
in vec2 surfaceUV;
in vec4 currentClip;
in vec4 previousClip;
layout(location = 0) out vec4 colour;
layout(location = 1) out vec2 motion;
// Red: the display share; alpha: the coverage it blends with.
layout(location = 2) out vec4 displayShare;
// Never set, so false. The software rasterizer builds a triangle set-up for each set of inputs a
// fragment program reads, and keeps none across starts; behind it every variant reads each input
// whole, so all variants share one set-up and none changes what it draws.
uniform bool readEveryInput;

uniform float opacity;
uniform float transmission;
uniform float display;  // 1 for a display's picture, else 0
uniform vec3 cameraPosition;

// Material properties: a factor, an optional map and the map's coordinate transform.
uniform vec4 baseColourFactor;
uniform vec3 emissionFactor;
uniform float metalnessFactor;
uniform float roughnessFactor;
uniform float occlusionStrength;
uniform float occlusionFactor;
uniform float normalStrength;
uniform mat3 mapTransform[6];
uniform sampler2D baseColourMap;
uniform vec4 baseBacking;  // premultiplied colour a backed base map lies on
uniform sampler2D metalnessMap;
uniform sampler2D roughnessMap;
uniform sampler2D occlusionMap;
uniform sampler2D normalMap;
uniform sampler2D emissionMap;

const int kMaxLights = 8;
uniform int lightCount;
uniform int lightMask;  // bit i set: light i lights this surface
uniform int lightType[kMaxLights];  // 0 directional, 1 point, 2 spot, 3 ambient
uniform vec3 lightColour[kMaxLights];  // colour times intensity
uniform vec3 lightPosition[kMaxLights];
uniform vec3 lightDirection[kMaxLights];  // the direction the light travels
uniform vec4 lightShape[kMaxLights];  // attenuation start, end, cos inner cone, cos outer cone

uniform int shadowLight;  // index of the light casting the shadow map, or -1
uniform mat4 shadowMatrix;
uniform float shadowTexel;  // one texel of the map in its texture coordinates
uniform float shadowNormalOffset;  // one texel in world units, to push lookups off the surface
uniform float shadowDepthBias;  // one texel's depth slope in map depth units
uniform float shadowDarkness;  // how dark a full shadow gets
uniform float shadowSpread;  // PCF footprint in texels
uniform sampler2DShadow shadowMap;

uniform vec3 irradianceSH[9];
uniform float environmentIntensity;
uniform samplerCube specularMap;
uniform float specularLevels;
uniform sampler2D brdfLookup;
uniform samplerCube probeMap;
uniform float probeIntensity;
uniform int probeParallax;
uniform float probeLevels;
uniform vec3 probeBoxMin;
uniform vec3 probeBoxMax;
uniform vec3 probePosition;

vec4 sampleMap(int index, sampler2D map) {
    vec2 st = (mapTransform[index] * vec3(surfaceUV, 1.0)).xy;
    return texture(map, st);
}

bool hasMap(int index) { return (mapMask & (1 << index)) != 0; }

// The base map as a picture laid on the backing colour, as a raster composed over that colour
// holds it: the backing alone outside the picture's 0...1 rectangle, inside the picture over it
// (premultiplied over), then straight colour again.
vec4 backedBaseMap() {
    vec2 st = (mapTransform[0] * vec3(surfaceUV, 1.0)).xy;
    vec4 picture = texture(baseColourMap, st);
    vec2 inside = step(vec2(0.0), st) * step(st, vec2(1.0));
    float coverage = picture.a * inside.x * inside.y;
    vec4 over = vec4(picture.rgb * coverage, coverage) + baseBacking * (1.0 - coverage);
    return vec4(over.rgb / max(over.a, 1e-6), over.a);
}

vec3 irradiance(vec3 n) {
    // Irradiance / PI from the nine SH coefficients (already convolved with the cosine lobe).
    vec3 r = irradianceSH[0] * 0.282095;
    r += irradianceSH[1] * 0.488603 * n.y + irradianceSH[2] * 0.488603 * n.z +
         irradianceSH[3] * 0.488603 * n.x;
    r += irradianceSH[4] * 1.092548 * n.x * n.y + irradianceSH[5] * 1.092548 * n.y * n.z +
         irradianceSH[6] * 0.315392 * (3.0 * n.z * n.z - 1.0) +
         irradianceSH[7] * 1.092548 * n.x * n.z + irradianceSH[8] * 0.546274 * (n.x * n.x - n.y * n.y);
    return max(r, vec3(0.0));
}

// The largest shaded value: below the half-float maximum (65504) with room for the resolve and
// post passes to add neighbours.
const float kMaxRadiance = 16384.0;

// GGX written with |n x h|^2 for 1 - (n.h)^2, which keeps its precision at the peak of a sharp
// lobe where n.h rounds to 1 (Filament's formulation).
float distributionGGX(vec3 n, vec3 h, float nDotH, float a) {
    vec3 nCrossH = cross(n, h);
    float k = a / (dot(nCrossH, nCrossH) + nDotH * nDotH * a * a);
    return min(k * k / PI, kMaxRadiance);
}

float visibilitySmithGGXCorrelated(float nDotV, float nDotL, float a) {
    float a2 = a * a;
    float v = nDotL * sqrt(nDotV * nDotV * (1.0 - a2) + a2);
    float l = nDotV * sqrt(nDotL * nDotL * (1.0 - a2) + a2);
    return 0.5 / max(v + l, 1e-6);
}

// The cosine is clamped to 0..1: where v and h coincide (a light along the view axis, at the
// middle of a face seen head-on) their dot product can round just above 1, and pow of a
// negative base is undefined (NaN on llvmpipe). The fifth power is multiplied out, which is
// far cheaper per pixel than pow's logarithm and exponential.
vec3 fresnelSchlick(vec3 f0, float cosTheta) {
    float x = clamp(1.0 - cosTheta, 0.0, 1.0);
    float x2 = x * x;
    return f0 + (1.0 - f0) * (x2 * x2 * x);
}

float shadowFactor(vec3 p, vec3 n, vec3 l) {
    vec4 s = shadowMatrix * vec4(p + n * shadowNormalOffset * 1.5, 1.0);
    vec3 c = s.xyz / s.w;
    if (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) {
        return 1.0;
    }
    float bias = shadowDepthBias * (1.0 + 2.0 * (1.0 - max(dot(n, l), 0.0)));
    float sum = 0.0;
    // Percentage-closer filter: four taps, each a bilinear 2x2 comparison by the hardware.
    for (int i = 0; i < 4; ++i) {
        vec2 offset = (vec2(i & 1, i >> 1) - 0.5) * shadowTexel * shadowSpread;
        sum += texture(shadowMap, vec3(c.xy + offset, c.z - bias));
    }
    return 1.0 - shadowDarkness * (1.0 - sum / 4.0);
}

vec3 parallaxCorrected(vec3 p, vec3 r) {
    // Intersect the reflection ray with the probe's box and look up the direction from the
    // probe's centre to the hit point.
    vec3 first = (probeBoxMax - p) / r;
    vec3 second = (probeBoxMin - p) / r;
    vec3 furthest = max(first, second);
    float distance = min(min(furthest.x, furthest.y), furthest.z);
    return p + r * distance - probePosition;
}

bool insideProbe(vec3 p) {
    return all(greaterThanEqual(p, probeBoxMin)) && all(lessThanEqual(p, probeBoxMax));
}

vec3 surfaceNormal() {
    vec3 n = normalize(worldNormal);
    if (!gl_FrontFacing) {
        n = -n;
    }
    if (hasMap(4)) {
        vec3 t = sampleMap(4, normalMap).xyz * 2.0 - 1.0;
        t.xy *= normalStrength;
        vec3 tangentX;
        vec3 tangentY;
        if (worldTangent.w != 0.0) {
            tangentX = normalize(worldTangent.xyz - n * dot(n, worldTangent.xyz));
            tangentY = cross(n, tangentX) * worldTangent.w;
        } else {
            // Cotangent frame from screen-space derivatives (Schueler 2013).
            vec3 dp1 = dFdx(worldPosition);
            vec3 dp2 = dFdy(worldPosition);
            vec2 duv1 = dFdx(surfaceUV);
            vec2 duv2 = dFdy(surfaceUV);
            vec3 dp2perp = cross(dp2, n);
            vec3 dp1perp = cross(n, dp1);
            tangentX = dp2perp * duv1.x + dp1perp * duv2.x;
            tangentY = dp2perp * duv1.y + dp1perp * duv2.y;
            float scale = inversesqrt(max(dot(tangentX, tangentX), dot(tangentY, tangentY)) + 1e-12);
            tangentX *= scale;
            tangentY *= scale;
        }
        n = normalize(tangentX * t.x + tangentY * t.y + n * t.z);
    }
    return n;
}

void main() {
    vec4 base = baseColourFactor;
    if (hasMap(0)) {
        base *= baseBacked == 1 ? backedBaseMap() : sampleMap(0, baseColourMap);
    }
    vec3 emission = emissionFactor;
    if (hasMap(5)) {
        emission *= sampleMap(5, emissionMap).rgb;
    }
    float alpha = clamp(base.a * opacity, 0.0, 1.0);
    // Diffuse (with emission) and specular light are kept apart for transmissive surfaces.
    vec3 diffuseResult = vec3(0.0);
    vec3 specularResult = vec3(0.0);
    if (shadingModel == 1) {
        diffuseResult = base.rgb + emission;
    } else {
        float metalness = metalnessFactor * (hasMap(1) ? sampleMap(1, metalnessMap).b : 1.0);
        float roughness = roughnessFactor * (hasMap(2) ? sampleMap(2, roughnessMap).g : 1.0);
        roughness = clamp(roughness, 0.03, 1.0);
        float occlusion = occlusionFactor *
                          (hasMap(3) ? mix(1.0, sampleMap(3, occlusionMap).r, occlusionStrength) : 1.0);
        metalness = clamp(metalness, 0.0, 1.0);
        float a = roughness * roughness;
        vec3 n = surfaceNormal();
        vec3 v = normalize(cameraPosition - worldPosition);
        float nDotV = clamp(dot(n, v), 1e-4, 1.0);
        vec3 diffuseColour = base.rgb * (1.0 - metalness);
        vec3 f0 = mix(vec3(0.04), base.rgb, metalness);
        vec2 environmentBRDF = texture(brdfLookup, vec2(nDotV, roughness)).rg;
        vec3 energyCompensation =
            1.0 + f0 * (1.0 / max(environmentBRDF.x + environmentBRDF.y, 1e-3) - 1.0);
        // The shadow map belongs to one directional light: its factor is looked up once.
        float shadow = 1.0;
        if (shadowEnabled != 0 && shadowLight >= 0) {
            shadow = shadowFactor(worldPosition, normalize(worldNormal),
                                  -normalize(lightDirection[shadowLight]));
        }
        for (int i = 0; i < lightCount; ++i) {
            if ((lightMask & (1 << i)) == 0) {
                continue;
            }
            if (lightType[i] == 3) {
                diffuseResult += diffuseColour * lightColour[i] * occlusion;
                continue;
            }
            vec3 l;
            float attenuation = 1.0;
            if (lightType[i] == 0) {
                l = -normalize(lightDirection[i]);
            } else {
                vec3 toLight = lightPosition[i] - worldPosition;
                float distance = length(toLight);
                l = toLight / max(distance, 1e-6);
                vec4 shape = lightShape[i];
                if (shape.y > shape.x) {
                    attenuation = clamp((shape.y - distance) / (shape.y - shape.x), 0.0, 1.0);
                }
                if (lightType[i] == 2) {
                    float cosAngle = dot(-l, normalize(lightDirection[i]));
                    attenuation *= smoothstep(shape.w, shape.z, cosAngle);
                }
            }
            float nDotL = dot(n, l);
            if (nDotL <= 0.0 || attenuation <= 0.0) {
                continue;
            }
            if (i == shadowLight) {
                attenuation *= shadow;
            }
            vec3 h = normalize(v + l);
            float nDotH = clamp(dot(n, h), 0.0, 1.0);
            float vDotH = clamp(dot(v, h), 0.0, 1.0);
            vec3 f = fresnelSchlick(f0, vDotH);
            vec3 specular = distributionGGX(n, h, nDotH, a) *
                            visibilitySmithGGXCorrelated(nDotV, nDotL, a) * f * energyCompensation;
            vec3 diffuse = (1.0 - f) * diffuseColour / PI;
            diffuseResult += diffuse * lightColour[i] * nDotL * attenuation;
            specularResult += specular * lightColour[i] * nDotL * attenuation;
        }
        if (environmentEnabled != 0) {
            vec3 specularWeight = f0 * environmentBRDF.x + environmentBRDF.y;
            vec3 r = reflect(-v, n);
            vec3 prefiltered;
            if (probeEnabled != 0 && insideProbe(worldPosition)) {
                vec3 direction = probeParallax != 0 ? parallaxCorrected(worldPosition, r) : r;
                prefiltered = probeIntensity *
                              textureLod(probeMap, direction, roughness * (probeLevels - 1.0)).rgb;
            } else {
                prefiltered = environmentIntensity *
                              textureLod(specularMap, r, roughness * (specularLevels - 1.0)).rgb;
            }
            // Diffuse energy lost to the specular lobe is taken out (1 - specular weight).
            vec3 diffuse =
                diffuseColour * environmentIntensity * irradiance(n) * (1.0 - specularWeight);
            diffuseResult += diffuse * occlusion;
            specularResult += prefiltered * specularWeight * energyCompensation * occlusion;
        }
        diffuseResult += emission;
    }
    diffuseResult = any(isnan(diffuseResult)) ? vec3(0.0)
                                              : clamp(diffuseResult, vec3(0.0), vec3(kMaxRadiance));
    specularResult = any(isnan(specularResult)) ? vec3(0.0)
                                                : clamp(specularResult, vec3(0.0), vec3(kMaxRadiance));
    float covered = alpha * (1.0 - clamp(transmission, 0.0, 1.0));
    // Premultiplied: without transmission (diffuse + specular) * alpha; with it the reflection
    // keeps the node's opacity whatever the base alpha, while the diffuse part and the coverage
    // give way to what lies behind.
    float reflected = mix(alpha, clamp(opacity, 0.0, 1.0), clamp(transmission, 0.0, 1.0));
    vec3 result = diffuseResult * covered + specularResult * reflected;
    colour = vec4(min(result, vec3(kMaxRadiance)), covered);
    displayShare = vec4(display * covered, 0.0, 0.0, covered);
    vec2 current = currentClip.xy / currentClip.w;
    vec2 previous = previousClip.xy / previousClip.w;
    motion = (current - previous) * 0.5;
    if (readEveryInput) {
        colour += vec4(worldPosition + worldNormal, float(gl_FrontFacing)) + worldTangent +
                  vec4(surfaceUV, 0.0, 0.0) + currentClip + previousClip + gl_FragCoord;
    }
}
