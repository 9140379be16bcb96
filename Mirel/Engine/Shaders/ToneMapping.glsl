// Turns the HDR image into the output image, in this order:
// colour fringe: the red and blue channels are read at the position scaled away from / towards
//   the centre by `fringeStrength` * 0.05 * (distance from centre), blended in by its intensity;
// exposure (HDR only): scale by 2^(adapted exposure + exposure offset);
// tone curve (HDR only): extended Reinhard on luminance, L' = L (1 + L / W^2) / (1 + L), which
//   maps the white point W to 1;
// saturation: mix between luminance and colour; contrast: (c - 0.5) * (1 + contrast) + 0.5 in
//   sRGB-encoded values;
// vignette: multiplied by (1 - intensity * r^2)^power, r the distance from the centre with the
//   corners at 1.
// Colour is premultiplied on input and output; effects act on the straight colour.
#include "Common.glsl"
in vec2 uv;
out vec4 colour;
uniform sampler2D scene;
uniform sampler2D adaptedExposure;
uniform int hdrEnabled;
uniform int adaptationEnabled;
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

void main() {
    vec4 c = texture(scene, uv);
    if (fringeStrength > 0.0 && fringeIntensity > 0.0) {
        vec2 shift = (uv - 0.5) * fringeStrength * 0.05;
        vec4 fringed = vec4(texture(scene, uv + shift).r, c.g, texture(scene, uv - shift).b, c.a);
        c = mix(c, fringed, clamp(fringeIntensity, 0.0, 1.0));
    }
    float alpha = clamp(c.a, 0.0, 1.0);
    vec3 rgb = alpha > 0.0 ? max(c.rgb / alpha, vec3(0.0)) : vec3(0.0);
    if (hdrEnabled != 0) {
        float stops = exposureOffset;
        if (adaptationEnabled != 0) {
            stops += texelFetch(adaptedExposure, ivec2(0), 0).r;
        }
        rgb *= exp2(stops);
        float w = max(whitePoint, 1e-3);
        float l = luminance(rgb);
        if (l > 0.0) {
            rgb *= (1.0 + l / (w * w)) / (1.0 + l);
        }
    }
    rgb = clamp(rgb, 0.0, 1.0);
    rgb = max(mix(vec3(luminance(rgb)), rgb, saturation), vec3(0.0));
    if (contrast != 0.0) {
        rgb = fromSRGB(clamp((toSRGB(clamp(rgb, 0.0, 1.0)) - 0.5) * (1.0 + contrast) + 0.5, 0.0, 1.0));
    }
    if (vignettePower > 0.0 && vignetteIntensity > 0.0) {
        float r2 = dot(uv - 0.5, uv - 0.5) * 2.0;
        rgb *= pow(max(1.0 - vignetteIntensity * r2, 0.0), vignettePower);
    }
    colour = vec4(clamp(rgb, 0.0, 1.0) * alpha, alpha);
}
