// Transforms a mesh vertex to clip space and hands the world-space position, normal, tangent and
// texture coordinates to the surface shader, with the clip position of the same vertex in the
// previous frame for the motion vectors.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texcoord;
layout(location = 3) in vec4 tangent;
uniform mat4 model;
uniform mat3 normalMatrix;
uniform mat4 viewProjection;
uniform mat4 previousModelViewProjection;
out vec3 worldPosition;
out vec3 worldNormal;
out vec4 worldTangent;
out vec2 surfaceUV;
out vec4 currentClip;
out vec4 previousClip;
void main() {
    vec4 world = model * vec4(position, 1.0);
    worldPosition = world.xyz;
    worldNormal = normalMatrix * normal;
    worldTangent = vec4(mat3(model) * tangent.xyz, tangent.w);
    surfaceUV = texcoord;
    currentClip = viewProjection * world;
    previousClip = previousModelViewProjection * vec4(position, 1.0);
    gl_Position = currentClip;
}
