// The GL set-up's faults made to order for the tests, which both implementations obey.
#include "native.h"
#include "testing.h"

namespace plat {

namespace {
GlFault Fault = GlFault::None;
}  // namespace

void SimulateGlFault(GlFault fault)
{
    Fault = fault;
}

bool GlFaultSimulated(GlFault step)
{
    return Fault == step;
}

}  // namespace plat
