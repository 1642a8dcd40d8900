/*
 * Turns a line of operator text into a call of one handler from a fixed table, with the answers
 * going out through the server's print function. RunServerCommand splits the line and looks the
 * name up; exec feeds the lines of a file back into it, so the two recurse. The handlers read and
 * change the match through the Game functions and reach clients through DropClient and Announce.
 * The nesting depth and the wish to quit live in ServerConsole_t, shared by nested calls.
 */
#include "Zandor_svcmd.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "Zandor_sv.h"
#include "Zandor_svopt.h"

namespace {

// The result is a view into text and lives no longer than it. Counting \r as a blank lets files
// with \r\n line ends work.
std::string_view Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void Print(ServerConsole_t& console, const std::string& line)
{
    console.server.print(line);
}

std::string Padded(std::string text, size_t width)
{
    // Without the test, width - text.size() would wrap to a huge count; longer text stays whole
    // and shifts the columns after it.
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string RightAligned(const std::string& text, size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// A place or an angle with one decimal, right-aligned in 7 columns.
std::string Decimal(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%7.1f", static_cast<double>(value));
    return text;
}

void Status(ServerConsole_t& console, std::string_view)
{
    Print(console, "slot  name                              kind   address                ping  lead   bytes in  bytes out  frags"
                   "      x      y      z    yaw  pitch");
    for (int slot = 0; slot < ServerSlots; ++slot) {
        const GameSlot_t player = GameSlotStatus(slot);
        if (!player.used)
            continue;
        const SvPeer_t& client = console.server.clients[slot];
        // Bots have no connection, and after ContinueGame a person's slot may still wait for its
        // client; both show dashes.
        const bool connected = !player.bot && client.active;
        const auto shown = [connected](auto value) { return connected ? std::to_string(value) : std::string("-"); };
        Print(console, RightAligned(std::to_string(slot), 4) + "  " + Padded(player.name, 34) +
                           Padded(player.bot ? "bot" : "human", 7) +
                           Padded(connected ? plat::AddressText(client.address) : "-", 21) +
                           RightAligned(shown(client.ping), 6) + RightAligned(shown(player.lead), 6) +
                           RightAligned(shown(player.bytesIn), 11) + RightAligned(shown(player.bytesOut), 11) +
                           RightAligned(std::to_string(player.frags), 7) + Decimal(player.x) + Decimal(player.y) +
                           Decimal(player.z) + Decimal(player.yaw) + Decimal(player.pitch));
    }
    Print(console, std::to_string(GamePeople()) + " human(s), " + std::to_string(GameBots()) + " bot(s), " +
                       std::to_string(ServerSlots - GamePeople() - GameBots()) + " free; " +
                       std::to_string(console.server.refusedCommands) + " command(s) from clients refused");
}

void Bots(ServerConsole_t& console, std::string_view argument)
{
    int count = 0;
    if (argument.empty()) {
        Print(console, "sv_bots is " + std::to_string(GameBotsWanted()));
    } else if (!ReadWholeNumber(argument, 0, ServerSlots - 1, count)) {
        Print(console, "sv_bots takes a number from 0 to " + std::to_string(ServerSlots - 1));
    } else {
        SetGameBots(count);
        // The two numbers can differ: with 3 people and 15 bots asked for, FillBots asks the match
        // for min(15, 16 - 3) = 13.
        Print(console, "sv_bots is " + std::to_string(count) + ": " + std::to_string(GameBots()) + " playing");
    }
}

void SnapshotRate(ServerConsole_t& console, std::string_view argument)
{
    int rate = 0;
    if (argument.empty()) {
        Print(console, "sv_snaprate is " + std::to_string(GameSnapshotRate()));
    } else if (!ReadWholeNumber(argument, LowestSnapRate, HighestSnapRate, rate)) {
        Print(console, "sv_snaprate takes a number from " + std::to_string(LowestSnapRate) + " to " +
                           std::to_string(HighestSnapRate));
    } else {
        SetGameSnapshotRate(rate);
        Print(console, "sv_snaprate is " + std::to_string(rate));
    }
}

void Kick(ServerConsole_t& console, std::string_view argument)
{
    int slot = 0;
    if (!ReadWholeNumber(argument, 0, ServerSlots - 1, slot) || !GameSlotStatus(slot).used) {
        Print(console, "kick takes the number of a used slot (status lists them)");
        return;
    }
    // Copied before the slot is emptied or given to a bot, as the name is still needed for the
    // announcement.
    const GameSlot_t player = GameSlotStatus(slot);
    // DropClient tells the client and calls LeaveGame itself; LeaveGame alone would leave the peer
    // active with no player behind it.
    if (console.server.clients[slot].active) {
        DropClient(console.server, slot, KickedReason);
    } else {
        LeaveGame(slot);
        // Bots leave from the top: one lower down keeps its slot, one bot fewer asked for.
        if (GameSlotStatus(slot).used) {
            // With bots in slots 0 to 5, kicking 2 lowers sv_bots from 6 to 5 and the bot of slot
            // 5 goes, so slot 2 is still used and no kick is announced.
            Print(console, player.name + " keeps its slot, the slots above it taken: sv_bots is " +
                               std::to_string(GameBotsWanted()) + ", " + std::to_string(GameBots()) + " playing");
            return;
        }
    }
    Announce(console.server, player.name + " was kicked");
}

void Say(ServerConsole_t& console, std::string_view argument)
{
    if (argument.empty()) {
        Print(console, "say takes the text to send");
        return;
    }
    Announce(console.server, "Server: " + std::string(argument));
}

// A plain file name: nothing that leads out of the server's folder.
bool IsFolderFileName(std::string_view name)
{
    // The colon keeps out drive letters; .. is refused anywhere in the name, so a..cfg is turned
    // down too.
    return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

void Exec(ServerConsole_t& console, std::string_view argument)
{
    const std::string name(argument);
    if (!IsFolderFileName(name)) {
        Print(console, "exec takes the name of a file in the server's folder, not \"" + name + "\"");
        return;
    }
    // The depth counts the files now running: a typed exec finds 0, the eighth nested one 7, and a
    // ninth is refused. This also ends a file that runs itself.
    if (console.execDepth >= MaxExecDepth) {
        Print(console, "exec " + name + ": files run files " + std::to_string(MaxExecDepth) + " deep at most");
        return;
    }
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        Print(console, "exec " + name + ": cannot open it");
        return;
    }
    // The extra byte tells a full file from one too large: 65536 bytes are run, while a longer
    // file fills all 65537 and is refused without reading the rest.
    std::string contents(MaxExecFileBytes + 1, '\0');
    file.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    contents.resize(static_cast<size_t>(file.gcount()));
    if (contents.size() > MaxExecFileBytes) {
        Print(console, "exec " + name + ": larger than " + std::to_string(MaxExecFileBytes) + " bytes, not run");
        return;
    }
    console.execDepth += 1;
    // A quit in this file, or in one it runs, skips the remaining lines but still reaches the line
    // that counts the depth back down.
    for (size_t start = 0; start < contents.size() && !console.quit;) {
        size_t end = contents.find('\n', start);
        // The last line may lack its newline: for a, newline, b the second pass has end 3 and
        // start 4, past the size of 3, and the loop ends.
        if (end == std::string::npos)
            end = contents.size();
        RunServerCommand(console, std::string_view(contents).substr(start, end - start));
        start = end + 1;
    }
    console.execDepth -= 1;
}

void Quit(ServerConsole_t& console, std::string_view)
{
    // RunSteps looks at the flag between steps, so a step under way is still finished.
    console.quit = true;
}

void Help(ServerConsole_t& console, std::string_view)
{
    for (const ServerCommand_t& command : ServerCommands())
        Print(console, Padded(command.name, 12) + command.help);
}

// Help lists the commands in this order. A name must hold no blank, as the lookup compares the
// text before the first one. The ranges in the help texts are written by hand and must follow
// ServerSlots and the bounds of the snapshot rate.
constexpr ServerCommand_t CommandTable[] = {
    {"status", "the slots: name, bot or human, address, ping, lead, bytes, frags, place, view", Status},
    {"sv_bots", "N: bots in the slots no person holds (0 to 15)", Bots},
    {"sv_snaprate", "N: snapshots a second to each client (20 to 100)", SnapshotRate},
    {"kick", "SLOT: sends the slot's player away", Kick},
    {"say", "TEXT: a line to every client", Say},
    {"exec", "FILE: runs the commands of a file in the server's folder, a line each", Exec},
    {"quit", "ends the server", Quit},
    {"help", "lists the commands", Help},
};

}  // namespace

std::span<const ServerCommand_t> ServerCommands()
{
    return CommandTable;
}

void RunServerCommand(ServerConsole_t& console, std::string_view line)
{
    line = Trimmed(line);
    if (line.empty() || line.starts_with("//"))
        return;
    const size_t space = line.find_first_of(" \t");
    const std::string_view name = line.substr(0, space);
    // substr throws when given npos, so a line without a blank gets its empty argument separately.
    // From say, two spaces and hi there come the name say and the argument hi there.
    const std::string_view argument = space == std::string_view::npos ? std::string_view{} : Trimmed(line.substr(space));
    for (const ServerCommand_t& command : ServerCommands()) {
        if (name == command.name) {
            command.run(console, argument);
            return;
        }
    }
    Print(console, "Unknown command \"" + std::string(name) + "\": help lists the commands");
}
