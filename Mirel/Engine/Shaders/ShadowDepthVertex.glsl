// Places a vertex in the shadow-casting light's clip space for the shadow map.
layout(location = 0) in vec3 position;
uniform mat4 lightModelViewProjection;
void main() { gl_Position = lightModelViewProjection * vec4(position, 1.0); }
