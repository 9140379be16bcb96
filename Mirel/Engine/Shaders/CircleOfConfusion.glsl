// The thin-lens circle of confusion both depth-of-field passes read (see DepthOfField.glsl): the
// view distance of the surface behind a point, inverting the perspective depth mapping
// d = (1 / near - 1 / z) / (1 / near - 1 / far) (reversed: 1 - d), and the blur radius in pixels
// cocScale * |z - focusDistance| / z, capped at maxRadius.
uniform sampler2D depth;
uniform float near;
uniform float far;
uniform bool reversedDepth;  // depth 1 at the near plane and 0 at the far plane
uniform float focusDistance;
uniform float cocScale;
uniform float maxRadius;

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
