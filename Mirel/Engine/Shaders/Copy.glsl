// Copies the finished image into a caller's framebuffer. An sRGB output image reads back as
// linear values, so it is encoded again (the sRGB transfer function, IEC 61966-2-1) to give the
// caller the same bytes a read-back gives.
in vec2 uv;
out vec4 colour;
uniform sampler2D source;
uniform int encodeSRGB;
void main() {
    vec4 c = texture(source, uv);
    if (encodeSRGB != 0) {
        vec3 l = clamp(c.rgb, 0.0, 1.0);
        c.rgb = mix(l * 12.92, 1.055 * pow(l, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, l));
    }
    colour = c;
}
