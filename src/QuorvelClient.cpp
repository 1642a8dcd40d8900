// The headless client: joins a server with no window, sound or console, driven by the bot
// or a script of step inputs, prints what the session tells, and writes its measurements
// as JSON at the end. For tests and for loading a server. --find joins the first server
// that answers the query on the local network, as serverlist asks it.
//
//   quorvel3d-client --connect HOST[:PORT] | --find  [--bot | --script FILE] [--seconds N]
//                    [--stats FILE] [--name NAME] [--seed N]
//                    [--fakelag MS] [--fakejitter MS] [--fakeloss PERCENT]
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "Zandor_netdrive.h"
#include "Zandor_netfind.h"

namespace {

constexpr int HighestSeconds = 86400;
// 8 << 20 is 8388608 bytes, the longest script that is read.
constexpr std::streamsize MaxScriptBytes = 8 << 20;

struct Options_t {
    std::string target, scriptPath, statsPath, name = "Headless";
    bool bot = false, find = false;
    int seconds = 10;
    uint32_t seed = 1;
    NetFakes_t fakes;
};

// The whole word must be the number: "12x" stops at the x and is refused, as are an empty word and
// one too big for 64 bits. A number outside the range has already been written to value by then,
// so callers use value only after true.
bool ReadWhole(const std::string& word, int64_t lowest, int64_t highest, int64_t& value)
{
    const char* end = word.data() + word.size();
    const auto [stop, fault] = std::from_chars(word.data(), end, value);
    return fault == std::errc() && stop == end && value >= lowest && value <= highest;
}

// False, with the reason, for anything but the options above, each at most once in sense.
bool ReadOptions(int argc, char** argv, Options_t& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string value = hasValue ? argv[i + 1] : "";
        int64_t number = 0;
        // The two options without a value are handled first, so that the word after them is read
        // as an option of its own.
        if (option == "--bot" || option == "--find") {
            (option == "--bot" ? options.bot : options.find) = true;
            continue;
        }
        // An unknown word in last place ends here as well, hence the two-sided message.
        if (!hasValue) {
            error = option + " wants a value, or is not an option";
            return false;
        }
        i += 1;
        if (option == "--connect") {
            options.target = value;
        } else if (option == "--script") {
            options.scriptPath = value;
        } else if (option == "--stats") {
            options.statsPath = value;
        } else if (option == "--name") {
            options.name = value;
        } else if (option == "--seconds" && ReadWhole(value, 1, HighestSeconds, number)) {
            // The range check in the condition makes the cast fit. A refused number matches no
            // other branch and reaches the last else: "--seconds 0" gives "bad option --seconds
            // 0".
            options.seconds = static_cast<int>(number);
        } else if (option == "--seed" && ReadWhole(value, 0, UINT32_MAX, number)) {
            options.seed = static_cast<uint32_t>(number);
        } else if (option == "--fakelag" && ReadWhole(value, 0, HighestFakeMilliseconds, number)) {
            options.fakes.lagMs = static_cast<int>(number);
        } else if (option == "--fakejitter" && ReadWhole(value, 0, HighestFakeMilliseconds, number)) {
            options.fakes.jitterMs = static_cast<int>(number);
        } else if (option == "--fakeloss" && ReadWhole(value, 0, HighestLossPercent, number)) {
            options.fakes.lossPercent = static_cast<int>(number);
        } else {
            error = "bad option " + option + " " + value;
            return false;
        }
    }
    // Equal sides mean neither or both were given: with --connect and --find together both are
    // false, with neither both are true. An empty HOST counts as no --connect. The test of --bot
    // against --script works the same way.
    if (options.target.empty() == !options.find)
        error = "one of --connect HOST[:PORT] and --find is needed";
    else if (options.bot == !options.scriptPath.empty())
        error = "one of --bot and --script FILE is needed";
    return error.empty();
}

// Reads the script whole, then has ReadNetScript parse it; a parse error gets the path put before
// it.
bool ReadScriptFile(const std::string& path, NetScript_t& script, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    std::string text(static_cast<size_t>(MaxScriptBytes) + 1, '\0');
    // The extra byte tells a script of exactly the limit from a longer one.
    file.read(text.data(), MaxScriptBytes + 1);
    // A file shorter than the buffer sets the stream's end and fail bits in normal use, so only
    // bad() and a failed open count as errors here.
    if (file.bad() || !file.is_open()) {
        error = "cannot read " + path;
        return false;
    }
    // Cuts off the unused zero bytes, which would otherwise be parsed as part of the script.
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > static_cast<size_t>(MaxScriptBytes)) {
        error = path + " is longer than a script may be";
        return false;
    }
    if (!ReadNetScript(text, script, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Emptying the lines after printing lets the main loop call this each round without repeating any.
// The flush lets a program reading through a pipe see them as they come; chat is dropped
// unprinted.
void PrintLines(NetSession_t& session)
{
    for (const std::string& line : session.lines)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    session.lines.clear();
    session.chat.clear();
}

// The first server that answers the query within the search's time, or nothing.
std::string FindServer(const std::function<net::Milliseconds()>& clock)
{
    LanSearch_t lan;
    std::string error;
    if (!StartLanSearch(lan, LanQueryPlaces(net::DefaultPort), clock(), error)) {
        std::printf("%s\n", error.c_str());
        return "";
    }
    // Ends at the first answer, or when LanSearchRound returns true. The wait between rounds keeps
    // the loop from spinning.
    while (lan.search.found.empty() && !LanSearchRound(lan, clock()))
        plat::WaitForDatagram(lan.socket, 10);
    StopLanSearch(lan);
    if (lan.search.found.empty()) {
        std::printf("No servers found\n");
        return "";
    }
    std::printf("%s\n", net::ServerListLines(lan.search).front().c_str());
    // The address goes back as text, so main connects to it just as to a --connect target.
    return plat::AddressText(lan.search.found.front().address);
}

}  // namespace

// The exit status is 2 for bad options or an unreadable script, 1 when no connection was made or
// the measurements could not be written, and 0 otherwise.
int main(int argc, char** argv)
{
    Options_t options;
    NetScript_t script;
    std::string error;
    // The script is read only once the options are accepted; both failures share one message and
    // status.
    if (!ReadOptions(argc, argv, options, error) ||
        (!options.scriptPath.empty() && !ReadScriptFile(options.scriptPath, script, error))) {
        std::fprintf(stderr, "quorvel3d-client: %s\n", error.c_str());
        return 2;
    }
    NetBot_t bot = MakeNetBot(options.seed);
    const auto start = std::chrono::steady_clock::now();
    // Milliseconds since the start, from the steady clock, so a change of the system's time does
    // not shift the session's timing.
    const auto clock = [&] {
        return static_cast<net::Milliseconds>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
    NetSession_t session;
    SetNetFakes(session, options.fakes);
    bool connected = false;
    if (options.find)
        options.target = FindServer(clock);
    // An empty target here means the search found nothing. The session is then skipped, but the
    // statistics are still written.
    if (!options.target.empty() && NetConnect(session, options.target, options.name, clock())) {
        // The end is counted from the program's start, not from the connection: with --seconds 10
        // and a search of 2 seconds, 8 are left.
        const net::Milliseconds end = options.seconds * net::Milliseconds{1000};
        while (session.phase != NetPhase::Idle && clock() < end) {
            NetRound(session, clock(), [&] {
                return options.bot ? NetBotStep(bot, session.client.slot) : NetScriptStep(script);
            });
            // Remembered because the phase may be Idle again by the end, while the exit status
            // depends on having been connected at all.
            connected = connected || session.phase == NetPhase::Connected;
            PrintLines(session);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        NetDisconnect(session, "Disconnected", clock());
    }
    // Prints what a failed connect or the disconnect left in the session, which the loop did not
    // reach.
    PrintLines(session);
    if (!options.statsPath.empty()) {
        std::ofstream stats(options.statsPath, std::ios::binary | std::ios::trunc);
        stats << NetStatsJson(session, clock());
        // Flushing now brings out write errors while they can still change the exit status; a file
        // that could not be opened fails here too.
        if (!stats.flush()) {
            std::fprintf(stderr, "quorvel3d-client: cannot write %s\n", options.statsPath.c_str());
            return 1;
        }
    }
    return connected ? 0 : 1;
}
