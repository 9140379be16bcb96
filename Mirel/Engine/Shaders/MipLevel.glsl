// One mip level from the level above it, which is the only level the source shows: the bilinear
// sample of the larger level at this texel's centre (for an even side, the mean of the two texels
// it covers), as the driver's mipmap generation makes it.
in vec2 uv;
out vec4 colour;
uniform sampler2D larger;
void main() {
    colour = texture(larger, uv);
}
