// Placeholder until the converter generates the glyphs.
#include "font7x14.h"

const uint8_t Font7x14[256][Font7x14Height] = {};
