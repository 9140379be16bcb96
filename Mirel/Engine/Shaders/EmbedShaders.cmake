# Writes a C++ source holding every shader file as a string, so the library carries its shaders.
# Called with -DOUTPUT=<file.cpp> -DSHADERS=<file;file;...>.
string(REPLACE "|" ";" SHADERS "${SHADERS}")
set(body "")
foreach(shader IN LISTS SHADERS)
  get_filename_component(name "${shader}" NAME)
  file(READ "${shader}" text)
  string(APPEND body "    {\"${name}\", R\"mirel_glsl(${text})mirel_glsl\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated from Mirel/Engine/Shaders at build time; do not edit.
#include \"Mirel/Engine/GL/ShaderSources.h\"

namespace mirel::engine {
namespace {
const EmbeddedShader kShaders[] = {
${body}};
}  // namespace

std::span<const EmbeddedShader> embeddedShaders() { return kShaders; }

}  // namespace mirel::engine
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
