#pragma once

// The one place that includes OpenGL: the 3.3 core profile with every entry point declared, so
// calls link straight against libOpenGL (GLVND) and no loader is needed.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
