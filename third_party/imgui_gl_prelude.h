// The OpenGL declarations for ImGui's OpenGL3 backend, taken from the system's own headers and
// resolved by libGL. The backend's bundled gl3w loader in the Debian 1.86 package writes one
// function pointer past the end of its table (54 names, 53 slots), which corrupts memory.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
