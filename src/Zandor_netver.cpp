// The game's version for the handshake, where the demos keep it. A unit of its own: the
// demos' header and the input messages' both name a MaxStepActions, with other values.
#include <string_view>

#include "Zandor_demo.h"

std::string_view NetGameVersion()
{
    return GameVersion;
}
