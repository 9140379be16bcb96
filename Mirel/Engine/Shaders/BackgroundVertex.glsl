// One triangle covering the viewport at the far plane, so the background is shaded only where
// no surface was drawn (its depth test lets it through only where the depth buffer still holds
// the far plane it was cleared to). `farClipDepth` is the far plane after the perspective divide
// in the frame's depth mapping: 1 conventionally, 0 with reversed depth. The near and far
// points under each pixel, still homogeneous, are linear across the screen, so they are found
// here per corner and interpolated instead of being transformed per pixel.
uniform float farClipDepth;
uniform float nearClipDepth;
uniform mat4 inverseViewProjection;
out vec2 uv;
out vec4 nearPoint;
out vec4 farPoint;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = corner;
    nearPoint = inverseViewProjection * vec4(corner * 2.0 - 1.0, nearClipDepth, 1.0);
    farPoint = inverseViewProjection * vec4(corner * 2.0 - 1.0, farClipDepth, 1.0);
    gl_Position = vec4(corner * 2.0 - 1.0, farClipDepth, 1.0);
}
