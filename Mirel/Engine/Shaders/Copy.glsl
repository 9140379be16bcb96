// Copies a texture unchanged (used to hand the final image to a given framebuffer).
in vec2 uv;
out vec4 colour;
uniform sampler2D source;
void main() { colour = texture(source, uv); }
