// Fills one face of the base environment cube map from the source: an equirectangular image, a
// cube map or a flat colour, scaled by the environment intensity.
#include "Common.glsl"
#include "CubeFace.glsl"
in vec2 uv;
out vec4 colour;
uniform int face;
uniform int sourceKind;  // 0 flat colour, 1 equirectangular image, 2 cube map
uniform vec3 flatColour;
uniform float intensity;
uniform sampler2D equirectangular;
uniform samplerCube cube;
void main() {
    vec3 d = cubeFaceDirection(face, uv);
    vec3 c = flatColour;
    if (sourceKind == 1) {
        c = textureLod(equirectangular, equirectangularUV(d), 0.0).rgb;
    } else if (sourceKind == 2) {
        c = textureLod(cube, d, 0.0).rgb;
    }
    colour = vec4(max(c, vec3(0.0)) * intensity, 1.0);
}
