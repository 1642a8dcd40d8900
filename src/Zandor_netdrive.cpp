/*
 * Turns a player's input, a bot's decisions or a script's lines into InputStep_t values, and a
 * session's figures into JSON text. View turns from the first two pass through CountsOf, so they
 * leave here as whole mouse counts at the sensitivity stored in the step; a script gives its
 * counts directly. ReadNetScript must succeed before NetScriptStep is called. NetBotStep borrows
 * the shared random state and a player slot and hands both back before it returns.
 */
#include "Zandor_netdrive.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "Zandor_island.h"
#include "Zandor_plr.h"
#include "Zandor_sim.h"

namespace {

// One count is sensitivity * 0.03 degrees, so a turn of 1.5 at sensitivity 2 gives 25 counts.
// Rounding absorbs the float error of the division; a turn beyond MaxMouseCounts is cut, not
// carried into the next step.
int32_t CountsOf(float turn, float sensitivity)
{
    const double counts = std::round(static_cast<double>(turn) / (sensitivity * 0.03f));
    return static_cast<int32_t>(std::clamp<double>(counts, -MaxMouseCounts, MaxMouseCounts));
}

// The bot's turns are given at the finest grain, so that its aim is kept within 0.03 degrees.
constexpr float BotSensitivity = LowestSensitivity;

// The nearest equivalent turn, from -180 to 180: going from yaw 355 to 5 differs by -350 and comes
// out as 10.
float Wrapped(float degrees)
{
    return std::remainder(degrees, 360.0f);
}

// Takes one number off the front of rest, so that calls in a row read successive columns. On
// false, rest may already have lost its leading spaces.
bool ReadNumber(std::string_view& rest, int64_t lowest, int64_t highest, int64_t& value)
{
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return false;
    rest.remove_prefix(start);
    const auto [end, fault] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (fault != std::errc() || value < lowest || value > highest)
        return false;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    // The number must end at a space or the end of the line, so 12x is refused instead of read as
    // 12.
    return rest.empty() || rest.front() == ' ';
}

// Spaces between letters don't matter: "jk" and "j k" give the same two actions in that order.
bool ReadActions(std::string_view rest, std::vector<LocalAction>& actions)
{
    for (const char letter : rest) {
        if (letter == ' ')
            continue;
        if (actions.size() == MaxInputActions)
            return false;
        if (letter == 'j')
            actions.push_back(LocalAction::Jump);
        else if (letter == 'k')
            actions.push_back(LocalAction::Kill);
        else if (letter == 'r')
            actions.push_back(LocalAction::Respawn);
        else
            return false;
    }
    return true;
}

bool ReadScriptLine(std::string_view line, InputStep_t& step)
{
    int64_t held = 0, tapped = 0, dx = 0, dy = 0;
    // The order of these calls is the order of the columns, since each one shortens line; what is
    // left after the fourth is the actions.
    if (!ReadNumber(line, 0, KnownButtons, held) || !ReadNumber(line, 0, KnownButtons, tapped) ||
        !ReadNumber(line, -MaxMouseCounts, MaxMouseCounts, dx) || !ReadNumber(line, -MaxMouseCounts, MaxMouseCounts, dy))
        return false;
    step.held = static_cast<uint8_t>(held);
    step.tapped = static_cast<uint8_t>(tapped);
    step.dx = static_cast<int32_t>(dx);
    step.dy = static_cast<int32_t>(dy);
    return ReadActions(line, step.actions);
}

// Errors above half a unit are counted too: the clients of one match can then be held to
// the match's 99th percentile together, by adding their counts.
constexpr float CountedErrorUnits = 0.5f;

struct Spread_t {
    size_t count = 0, overHalf = 0;
    float p50 = 0, p99 = 0, max = 0;
};

// Takes a copy because it sorts, which leaves the session's own list in its order.
Spread_t SpreadOf(std::vector<float> values)
{
    Spread_t spread;
    spread.count = values.size();
    spread.overHalf = static_cast<size_t>(std::ranges::count_if(values, [](float v) { return v > CountedErrorUnits; }));
    // With no values, size() - 1 below would wrap round and back() would have nothing to return;
    // the spread stays all zeros.
    if (values.empty())
        return spread;
    std::ranges::sort(values);
    // The index is rounded down and nothing is interpolated: of 10 values, p50 is index 4 and p99
    // is index 8 (8.91 cut), the second largest.
    const auto at = [&](double share) { return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))]; };
    spread.p50 = at(0.5);
    spread.p99 = at(0.99);
    spread.max = values.back();
    return spread;
}

std::string Number(double value)
{
    char text[32];
    // JSON has no infinity or NaN, so either is written as 0.
    std::snprintf(text, sizeof text, "%.6g", std::isfinite(value) ? value : 0.0);
    return text;
}

std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            // Without the cast, bytes above 0x7f would be negative where char is signed, and UTF-8
            // text would be escaped as control characters.
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string SpreadJson(const Spread_t& spread)
{
    return "{\"count\": " + std::to_string(spread.count) + ", \"p50\": " + Number(spread.p50) +
           ", \"p99\": " + Number(spread.p99) + ", \"max\": " + Number(spread.max) +
           ", \"over_half\": " + std::to_string(spread.overHalf) + "}";
}

}  // namespace

InputStep_t InputStepOf(const StepInput_t& input, float sensitivity)
{
    InputStep_t step;
    step.held = input.held;
    step.tapped = input.tapped;
    step.sensitivity = sensitivity;
    step.dx = CountsOf(input.yawTurn, sensitivity);
    // Pitch and the mouse's dy run opposite ways, hence the minus; NetBotStep does the same.
    step.dy = CountsOf(-input.pitchTurn, sensitivity);
    step.actions = input.actions;
    // The earliest actions are kept and the rest dropped.
    if (step.actions.size() > MaxInputActions)
        step.actions.resize(MaxInputActions);
    return step;
}

NetBot_t MakeNetBot(uint32_t seed)
{
    // Gives 1 to 2147483646, never 0: seeds 0 and 2147483646 both start at 1.
    return {seed % 2147483646u + 1};
}

// The bot decides on a copy of the own player in the tables; what it changed there is put
// back, since the prediction owns the tables.
InputStep_t NetBotStep(NetBot_t& bot, int slot)
{
    // UpdateBot draws from the one shared random state. It runs on the bot's own sequence, and the
    // match's is put back afterwards, so the bot's draws don't shift the match's.
    const uint32_t matchRandom = RandomState();
    const PlayerSlot before = Players[slot];
    SeedRandom(bot.random);
    UpdateBot(slot, HeightAt(Trunc(before.x), Trunc(before.y)));
    const PlayerSlot after = Players[slot];
    bot.random = RandomState();
    SeedRandom(matchRandom);
    Players[slot] = before;

    InputStep_t step;
    step.sensitivity = BotSensitivity;
    // A dead player sends only the respawn, whatever UpdateBot did, though the bot's sequence has
    // still moved on.
    if (before.dead) {
        step.actions.push_back(LocalAction::Respawn);
        return step;
    }
    // The jump is read from its effect: on the ground before UpdateBot and off it after.
    if (before.onGround && !after.onGround)
        step.actions.push_back(LocalAction::Jump);
    if (after.attack)
        step.tapped = ButtonAttack;
    step.dx = CountsOf(Wrapped(after.yaw - before.yaw), BotSensitivity);
    step.dy = CountsOf(-(after.pitch - before.pitch), BotSensitivity);
    return step;
}

bool ReadNetScript(std::string_view text, NetScript_t& script, std::string& error)
{
    NetScript_t read;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // A last line without a newline has end equal to the size, so the removal is held to what
        // is left.
        text.remove_prefix(std::min(end + 1, text.size()));
        lineNumber += 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Only a # in the first column makes a comment; after a space it is read as a step and
        // refused. Skipped lines still count towards lineNumber.
        if (line.find_first_not_of(' ') == std::string_view::npos || line.front() == '#')
            continue;
        InputStep_t step;
        if (line.size() > MaxScriptLineBytes || read.steps.size() == MaxScriptSteps || !ReadScriptLine(line, step)) {
            error = "line " + std::to_string(lineNumber) + " is not HELD TAPPED DX DY [ACTIONS] within the limits";
            return false;
        }
        read.steps.push_back(std::move(step));
    }
    // NetScriptStep indexes the steps and divides by their number, so a script without any must
    // not get through.
    if (read.steps.empty()) {
        error = "no steps";
        return false;
    }
    // Only a fully read script is handed over; on any failure the caller's one keeps its steps and
    // position.
    script = std::move(read);
    return true;
}

InputStep_t NetScriptStep(NetScript_t& script)
{
    const InputStep_t step = script.steps[script.next];
    // After the last step it starts again: with 3 steps, next goes 0, 1, 2, 0.
    script.next = (script.next + 1) % script.steps.size();
    return step;
}

std::string NetStatsJson(const NetSession_t& session, net::Milliseconds now)
{
    const ClStats_t& stats = session.client.stats;
    const NetStatus_t status = NetStatusOf(session, now);
    std::string json = "{\n";
    json += "  \"prediction_error\": " + SpreadJson(SpreadOf(stats.predictedErrors)) + ",\n";
    json += "  \"drawn_error\": " + SpreadJson(SpreadOf(stats.drawnErrors)) + ",\n";
    json += "  \"awaited_spawns\": " + std::to_string(stats.awaitedSpawns) + ",\n";
    json += "  \"corrections\": " + std::to_string(stats.corrections) + ",\n";
    json += "  \"bytes_up\": " + std::to_string(stats.bytesUp) + ",\n";
    json += "  \"bytes_down\": " + std::to_string(stats.bytesDown) + ",\n";
    json += "  \"datagrams_up\": " + std::to_string(stats.datagramsUp) + ",\n";
    json += "  \"datagrams_down\": " + std::to_string(stats.datagramsDown) + ",\n";
    json += "  \"late_inputs\": " + std::to_string(stats.lateInputs) + ",\n";
    json += "  \"checksum_mismatches\": " + std::to_string(stats.checksumMismatches) + ",\n";
    json += "  \"malformed_snapshots\": " + std::to_string(stats.malformed) + ",\n";
    json += "  \"longest_snapshot_gap_ms\": " + std::to_string(stats.longestSilence) + ",\n";
    json += "  \"ping_ms\": " + std::to_string(status.pingMs) + ",\n";
    json += "  \"loss_up\": " + Number(status.lossUp) + ",\n";
    json += "  \"loss_down\": " + Number(status.lossDown) + ",\n";
    json += "  \"events\": [";
    // The comma goes before each event but the first, so none trails; with no events the array is
    // still valid JSON.
    for (size_t i = 0; i < session.events.size(); ++i)
        json += std::string(i ? "," : "") + "\n    {\"ms\": " + std::to_string(session.events[i].at) +
                ", \"text\": " + Quoted(session.events[i].text) + "}";
    json += "\n  ]\n}\n";
    return json;
}
