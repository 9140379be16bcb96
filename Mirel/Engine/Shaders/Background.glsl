// Fills the view behind the scene: a colour, a screen-filling 2D image (its alpha kept), or the
// environment seen along each pixel's view ray from an equirectangular panorama or a cube map;
// every kind is scaled by its intensity. Writes zero motion (the background is at infinity and
// its camera-rotation streaks are left to the scene) and no display share. BACKGROUND_KIND compiles one kind alone,
// since a software rasterizer runs every branch over its pixels.
#include "Common.glsl"
#include "CubeFace.glsl"
in vec2 uv;
in vec4 nearPoint;  // homogeneous world points on the near and far planes under the pixel
in vec4 farPoint;
layout(location = 0) out vec4 colour;
layout(location = 1) out vec2 motion;
layout(location = 2) out vec4 displayShare;
#ifdef BACKGROUND_KIND
const int backgroundKind = BACKGROUND_KIND;
#else
uniform int backgroundKind;  // 1 colour, 2 image, 3 equirectangular, 4 cube map
#endif
uniform vec4 backgroundColour;
uniform float intensity;
uniform mat3 imageTransform;
uniform sampler2D image;
uniform sampler2D equirectangular;
uniform samplerCube cube;
void main() {
    vec4 c = backgroundColour;
    if (backgroundKind == 2) {
        vec2 st = (imageTransform * vec3(uv.x, 1.0 - uv.y, 1.0)).xy;
        c = texture(image, st);
        c.rgb *= c.a;  // the image has straight alpha; the pipeline carries premultiplied colour
    } else if (backgroundKind >= 3) {
        vec3 d = normalize(farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w);
        if (backgroundKind == 3) {
            vec2 e = equirectangularUV(d);
            // Seam-free: choose the mip level from the derivative of a continuous longitude.
            c = textureGrad(equirectangular, e, dFdx(e) - round(dFdx(e)), dFdy(e) - round(dFdy(e)));
        } else {
            c = texture(cube, d);
        }
        c.a = 1.0;
    } else {
        c.rgb *= c.a;
    }
    colour = vec4(c.rgb * intensity, c.a);
    motion = vec2(0.0);
    displayShare = vec4(0.0);
}
