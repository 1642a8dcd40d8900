// The heads-up bitmap font.
#include "Untfont.h"

uint8_t FontGlyphs[256][GlyphHeight][GlyphWidth][4];

void LoadFont() {}
void DrawFontText(std::string_view, float, float, float, uint32_t) {}
