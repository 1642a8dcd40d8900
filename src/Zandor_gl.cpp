// The OpenGL context and render state, textures, the bot roster and the bot models.
#include "Zandor_gl.h"

plat::DeviceContext* WindowDC = nullptr;
plat::RenderContext* RenderContext = nullptr;
GLUquadric* SphereQuadric = nullptr;
GLuint DisplayListBase = 0;
GLuint TextureNames[TextureCount];

bool InitOpenGL(plat::Form*) { return true; }
void ShutdownOpenGL(plat::Form*) {}
void ApplyProjection(int) {}
