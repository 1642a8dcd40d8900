// What drives a client with nobody at the keyboard, and what it measured: the bot's
// behaviour from the match turned into step inputs, a file of step inputs played in a
// loop, and the session's figures as JSON.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Zandor_net.h"
#include "Zandor_usercmd.h"

// The turn a step input carries as mouse counts at sensitivity: the counts whose MouseTurn
// gives the turn back, exactly for any turn the mouse made (a count below 2^20 is a whole
// number a float holds with room to spare).
InputStep_t InputStepOf(const StepInput_t& input, float sensitivity);

// The bot of the single-player match deciding for the own player: it sees the prediction
// in the tables, draws from a dice sequence of its own and gives what it decided as the
// keyboard and mouse would (a jump, a shot, a turn, a respawn).
struct NetBot_t {
    uint32_t random = 1;
};
NetBot_t MakeNetBot(uint32_t seed);
InputStep_t NetBotStep(NetBot_t& bot, int slot);

// A script: one step a line, "HELD TAPPED DX DY [ACTIONS]" with the buttons as numbers of
// LocalButton bits and the actions as letters j (jump), k (kill), r (respawn); blank lines
// and lines starting with # are skipped. Played in a loop.
constexpr size_t MaxScriptSteps = 100000;
constexpr size_t MaxScriptLineBytes = 256;
struct NetScript_t {
    std::vector<InputStep_t> steps;
    size_t next = 0;
};
// False, with the line and what is wrong with it in error, unless every line is a step
// within the input's limits; an empty script is refused too.
bool ReadNetScript(std::string_view text, NetScript_t& script, std::string& error);
InputStep_t NetScriptStep(NetScript_t& script);

// The session's figures: prediction errors per snapshot (p50, p99, max) with and without
// the smoothing, corrections, bytes and datagrams each way with their IP and UDP headers,
// late inputs, checksum mismatches, ping, loss and the connection's events.
std::string NetStatsJson(const NetSession_t& session, net::Milliseconds now);
