/*
 * Turns the dedicated server's arguments into options and builds the usage text that describes
 * them. ReadServerOptions goes through the arguments once, left to right, stores each value it
 * accepts straight into the caller's options, and stops at the first fault with its reason.
 * Numbers go through the header's ReadWholeNumber, which leaves a field as it was when it refuses
 * a value.
 */
#include "Zandor_svopt.h"

#include <limits>

#include "net/server_query.h"

namespace {

// Refuses control bytes and DEL. Bytes from 0x80 up pass, so UTF-8 names do; the cast keeps them
// from counting as negative, and so below 0x20, where char is signed. Empty text passes too, so
// the caller tests for that itself.
bool IsPrintable(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

}  // namespace

// The caller passes error in empty: the loop takes any text in it as a failure. What was stored
// before a fault stays in options, and an option given twice keeps its last value.
bool ReadServerOptions(std::span<const std::string_view> arguments, ServerOptions_t& options, std::string& error)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view option = arguments[i];
        // Reading goes on after --help, so a fault further along still makes the whole call fail.
        if (option == "--help") {
            options.help = true;
            continue;
        }
        // Names are checked before values, so an unknown last argument is called unknown, not
        // short of a value.
        if (option != "--port" && option != "--bots" && option != "--seed" && option != "--exec" &&
            option != "--seconds" && option != "--name") {
            error = "unknown option \"" + std::string(option) + "\"";
            return false;
        }
        if (i + 1 == arguments.size()) {
            error = std::string(option) + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like: "--name --bots" names the server
        // "--bots".
        const std::string_view value = arguments[++i];
        std::string quoted = "\"";
        quoted.append(value).append("\"");
        // A good value makes its own condition false and falls through the rest of the chain,
        // where no other name matches, so error stays empty.
        if (option == "--port" && !ReadWholeNumber<uint16_t>(value, 0, 65535, options.port)) {
            error = "--port takes a port from 0 (any free one) to 65535, not " + quoted;
        } else if (option == "--bots" && !ReadWholeNumber(value, 0, ServerSlots - 1, options.bots)) {
            error = "--bots takes a number from 0 to " + std::to_string(ServerSlots - 1) + ", not " + quoted;
        } else if (option == "--seed") {
            options.seedGiven = ReadWholeNumber(value, uint32_t{0}, std::numeric_limits<uint32_t>::max(), options.seed);
            if (!options.seedGiven)
                error = "--seed takes a number from 0 to 4294967295, not " + quoted;
        } else if (option == "--seconds" && !ReadWholeNumber(value, 1, 100'000'000, options.seconds)) {
            error = "--seconds takes a number of seconds from 1, not " + quoted;
        } else if (option == "--exec") {
            options.execFile = value;
            if (value.empty())
                error = "--exec takes the name of a file";
        } else if (option == "--name") {
            options.name = value;
            if (value.empty() || value.size() > net::MaxServerNameBytes || !IsPrintable(value))
                error = "--name takes 1 to " + std::to_string(net::MaxServerNameBytes) + " printable characters, not " +
                        quoted;
        }
        if (!error.empty())
            return false;
    }
    return true;
}

std::string ServerUsage()
{
    return "Usage: quorvel3d-server [--port N] [--bots N] [--seed N] [--exec FILE] [--seconds N] [--name TEXT]\n"
           "  --port N     the UDP port (default " + std::to_string(net::DefaultPort) + "; 0: any free one)\n"
           "  --bots N     bots in the slots no person holds, 0 to " + std::to_string(ServerSlots - 1) + " (default 0)\n"
           "  --seed N     the island's seed (default: the time)\n"
           "  --exec FILE  runs the commands of FILE, in the server's folder, at the start\n"
           "  --seconds N  ends after N seconds\n"
           "  --name TEXT  the name LAN searches show (default \"" + std::string(DefaultServerName) + "\")\n"
           "Commands are read from standard input: help lists them.\n";
}
