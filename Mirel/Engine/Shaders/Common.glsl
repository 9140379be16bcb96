// Shared constants and colour helpers.
// Luminance uses the Rec. 709 weights (linear light).
const float PI = 3.14159265358979;

float luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
