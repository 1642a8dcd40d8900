/*
 * Limits how often chat may be sent and checks names for network games, where an empty answer
 * means the name will do.
 */
#include "Zandor_chat.h"

#include <algorithm>

#include "Zandor_snap.h"

bool TakeChatTurn(ChatPace_t& pace, net::Milliseconds now)
{
    if (now < pace.allowedAt)
        return false;
    // Idle time earns at most ChatBurst turns. With a burst of 3, calls at one moment move
    // allowedAt to now - ChatInterval, now, then now + ChatInterval, so the fourth is refused.
    pace.allowedAt = std::max(pace.allowedAt, now - (ChatBurst - 1) * ChatInterval) + ChatInterval;
    return true;
}

std::string NetNameFault(std::string_view name)
{
    if (name.find(' ') != std::string_view::npos)
        return "A name in a network game is one word";
    if (name.size() > MaxSnapNameBytes)
        return "A name in a network game is at most " + std::to_string(MaxSnapNameBytes) + " characters";
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would count
    // as control characters.
    if (std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return "A name cannot hold control characters";
    return {};
}
