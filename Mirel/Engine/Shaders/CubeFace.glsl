// Direction through a point of a cube map face, following the OpenGL cube map layout
// (faces +X, -X, +Y, -Y, +Z, -Z; uv in 0..1 with v pointing down the face).
vec3 cubeFaceDirection(int face, vec2 uv) {
    vec2 p = uv * 2.0 - 1.0;
    if (face == 0) return normalize(vec3(1.0, -p.y, -p.x));
    if (face == 1) return normalize(vec3(-1.0, -p.y, p.x));
    if (face == 2) return normalize(vec3(p.x, 1.0, p.y));
    if (face == 3) return normalize(vec3(p.x, -1.0, -p.y));
    if (face == 4) return normalize(vec3(p.x, -p.y, 1.0));
    return normalize(vec3(-p.x, -p.y, -1.0));
}

// Equirectangular (2:1 latitude-longitude) coordinates of a direction: u follows the longitude
// from -Z round through +X, v the latitude from +Y (top row) to -Y.
vec2 equirectangularUV(vec3 d) {
    float u = atan(d.x, -d.z) / (2.0 * PI) + 0.5;
    float v = acos(clamp(d.y, -1.0, 1.0)) / PI;
    return vec2(u, v);
}
