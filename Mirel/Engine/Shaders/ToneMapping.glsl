// Turns the HDR image into the output image, in this order:
// colour fringe: the red and blue channels are read at the position scaled away from / towards
//   the centre by `fringeStrength` * 0.05 * (distance from centre), blended in by its intensity;
// exposure (HDR only): scale by 2^(exposure + exposure offset), the exposure bringing the frame's
//   log-average luminance to the average grey (measured by the exposure pass);
// tone curve (HDR only): on luminance, x = L / whitePoint, then extended Reinhard
//   L' = x (1 + x / Lw^2) / (1 + x) with Lw = 4, which rolls highlights off and reaches white at
//   x = 4 (Reinhard et al. 2002); a colour that would still leave the gamut is desaturated
//   towards its luminance until it fits, so highlights keep their hue instead of clipping per
//   channel; a display's picture is its own light and keeps its colours: the pixel is mixed
//   back towards its unexposed, untoned colour by the display's share of its coverage (written
//   by the surface pass), so a screenshot's white stays white and no hue turns;
// saturation: mix between luminance and colour; contrast: (c - 0.5) * (1 + contrast) + 0.5 in
//   sRGB-encoded values;
// vignette: multiplied by (1 - intensity * r^2)^power, r the distance from the centre with the
//   corners at 1.
// Colour is premultiplied on input and output; effects act on the straight colour.
//
// HDR, FRINGE, CONTRAST and VIGNETTE (0 or 1) compile each stage in or out: a software
// rasterizer runs both sides of a branch over every pixel, so stages a frame does not use are
// left out of its program. Without the fringe the image is read texel by texel (the pass covers
// it one to one), which spares the filter; MULTISAMPLED 1 (never with the fringe) reads it from
// its multisampled target, so the frame needs no resolve pass.
#include "Common.glsl"
#ifndef MULTISAMPLED
#define MULTISAMPLED 0
#endif
#ifndef HDR
#define HDR 1
#endif
#ifndef FRINGE
#define FRINGE 1
#endif
#ifndef CONTRAST
#define CONTRAST 1
#endif
#ifndef VIGNETTE
#define VIGNETTE 1
#endif
in vec2 uv;
out vec4 colour;
#if MULTISAMPLED
#include "ResolvedScene.glsl"
#else
uniform sampler2D scene;
#endif
uniform sampler2D adaptedExposure;
#if HDR && MULTISAMPLED
uniform sampler2DMS displaySamples;
#elif HDR
uniform sampler2D displayShare;
#endif
// The output row the scene image's first row stands for (a frame drawn in bands of rows).
uniform int sceneFirstRow;
uniform vec2 viewSize;  // of the output
uniform float exposureOffset;
uniform float whitePoint;
uniform float contrast;
uniform float saturation;
uniform float vignettePower;
uniform float vignetteIntensity;
uniform float fringeStrength;
uniform float fringeIntensity;

vec3 toSRGB(vec3 c) {
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c));
}
vec3 fromSRGB(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}

const float kCurveWhite = 4.0;

vec3 toneMapped(vec3 rgb, float white) {
    float l = luminance(rgb);
    if (!(l > 0.0)) {
        return vec3(0.0);
    }
    float x = l / white;
    float mapped = min(x * (1.0 + x / (kCurveWhite * kCurveWhite)) / (1.0 + x), 1.0);
    vec3 c = rgb * (mapped / l);
    float peak = max(c.r, max(c.g, c.b));
    if (peak > 1.0) {
        c = mix(c, vec3(mapped), (peak - 1.0) / max(peak - mapped, 1e-6));
    }
    return c;
}

#if HDR
// The display's share of the pixel's coverage, premultiplied like the colour.
float displayAt(ivec2 p) {
#if MULTISAMPLED
    float sum = 0.0;
    for (int i = 0; i < sampleCount; ++i) {
        sum += texelFetch(displaySamples, p, i).r;
    }
    return sum / float(sampleCount);
#else
    return texelFetch(displayShare, p, 0).r;
#endif
}
#endif

void main() {
    // The pixel, from `uv` (within a hair of its centre) rather than the fragment position: then
    // every full-view pass reads the same inputs and they share the software rasterizer's
    // triangle set-up, which it builds per set of inputs read.
    ivec2 pixel = ivec2(uv * viewSize);
#if FRINGE
    vec4 c = min(texture(scene, uv), vec4(65504.0));
    if (fringeStrength > 0.0 && fringeIntensity > 0.0) {
        vec2 shift = (uv - 0.5) * fringeStrength * 0.05;
        vec4 fringed = vec4(texture(scene, uv + shift).r, c.g, texture(scene, uv - shift).b, c.a);
        c = mix(c, fringed, clamp(fringeIntensity, 0.0, 1.0));
    }
#elif MULTISAMPLED
    vec4 c = min(resolvedTexel(pixel - ivec2(0, sceneFirstRow)), vec4(65504.0));
#else
    vec4 c = min(texelFetch(scene, pixel - ivec2(0, sceneFirstRow), 0),
                 vec4(65504.0));
#endif
    float alpha = clamp(c.a, 0.0, 1.0);
    vec3 rgb = alpha > 0.0 ? max(c.rgb / alpha, vec3(0.0)) : vec3(0.0);
#if HDR
    vec3 unexposed = rgb;
    float display = alpha > 0.0 ? clamp(displayAt(pixel) / alpha, 0.0, 1.0) : 0.0;
    rgb *= exp2(texelFetch(adaptedExposure, ivec2(0), 0).r + exposureOffset);
    rgb = mix(toneMapped(rgb, max(whitePoint, 1e-3)), clamp(unexposed, 0.0, 1.0), display);
#endif
    rgb = clamp(rgb, 0.0, 1.0);
    rgb = max(mix(vec3(luminance(rgb)), rgb, saturation), vec3(0.0));
#if CONTRAST
    if (contrast != 0.0) {
        rgb = fromSRGB(clamp((toSRGB(clamp(rgb, 0.0, 1.0)) - 0.5) * (1.0 + contrast) + 0.5, 0.0, 1.0));
    }
#endif
#if VIGNETTE
    if (vignettePower > 0.0 && vignetteIntensity > 0.0) {
        float r2 = dot(uv - 0.5, uv - 0.5) * 2.0;
        rgb *= pow(max(1.0 - vignetteIntensity * r2, 0.0), vignettePower);
    }
#endif
    colour = vec4(clamp(rgb, 0.0, 1.0) * alpha, alpha);
}
