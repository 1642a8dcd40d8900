// Placeholder implementation so that the game links before the SDL layer lands.
#include "application.h"
#include "bitmap.h"
#include "forms.h"
#include "gl_surface.h"
#include "ndx.h"

NDX_Timer::NDX_Timer() {}
void NDX_Timer::Reset() {}
double NDX_Timer::Elapsed(double) { return 0; }
