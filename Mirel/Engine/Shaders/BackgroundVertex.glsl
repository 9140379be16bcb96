// One triangle covering the viewport at the far plane (depth 1), so the background is shaded
// only where no surface was drawn (depth test less-or-equal against a depth cleared to 1).
out vec2 uv;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 1.0, 1.0);
}
