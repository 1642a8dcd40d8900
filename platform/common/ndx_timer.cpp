// The kit's frame timer over the system's high-resolution counter.
#include "native.h"
#include "ndx.h"

// Each Elapsed call returns the seconds since the last one, Reset or construction, times scale.
NDX_Timer::NDX_Timer()
    : reference_(plat::CounterTicks()), frequency_(static_cast<double>(plat::CounterFrequency()))
{
}

void NDX_Timer::Reset()
{
    reference_ = plat::CounterTicks();
}

double NDX_Timer::Elapsed(double scale)
{
    const unsigned long long now = plat::CounterTicks();
    const double seconds = static_cast<double>(now - reference_) / frequency_;
    // The same reading ends this interval and starts the next, so no ticks are lost.
    reference_ = now;
    return seconds * scale;
}
