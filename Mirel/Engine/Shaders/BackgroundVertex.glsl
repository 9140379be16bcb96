// One triangle covering the viewport at the far plane, so the background is shaded only where
// no surface was drawn (its depth test lets it through only where the depth buffer still holds
// the far plane it was cleared to). `farClipDepth` is the far plane after the perspective divide
// in the frame's depth mapping: 1 conventionally, 0 with reversed depth.
uniform float farClipDepth;
out vec2 uv;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, farClipDepth, 1.0);
}
