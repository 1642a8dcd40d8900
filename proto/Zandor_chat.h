// What a person sends the server besides its inputs: chat lines and new names, as reliable
// commands. The server takes them at a pace, so that no sender can fill the others' queues
// of reliable commands, and shows a name as one word of printable characters; the game
// keeps to the same before it sends, so that a name it sends is the name everyone sees.
#pragma once
#include <string>
#include <string_view>

#include "net/protocol.h"

// One a second, two at once.
constexpr net::Milliseconds ChatInterval = 1000;
constexpr int ChatBurst = 2;

struct ChatPace_t {
    net::Milliseconds allowedAt = 0;  // the next line goes from then
};
// True, and a turn spent, when a line may go at now; false when it comes too soon.
bool TakeChatTurn(ChatPace_t& pace, net::Milliseconds now);

// Why the server would not show name as it is: more than one word, longer than a snapshot
// carries, a control character. Empty when it would.
std::string NetNameFault(std::string_view name);
