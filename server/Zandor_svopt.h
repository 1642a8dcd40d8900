// The dedicated server's command line.
#pragma once
#include <charconv>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Zandor_svnet.h"

constexpr char DefaultServerName[] = "Quorvel 3D server";

struct ServerOptions_t {
    uint16_t port = net::DefaultPort;  // 0: any free port, the one bound is printed
    int bots = 0;
    bool seedGiven = false;
    uint32_t seed = 0;
    std::string execFile;  // empty: none
    int seconds = 0;       // run this long, then end; 0: until told to end
    std::string name = DefaultServerName;
    bool help = false;
};

// A whole decimal number in lowest .. highest (no sign for unsigned ones, nothing after it);
// false, and number unchanged, for anything else.
template <typename Number>
bool ReadWholeNumber(std::string_view text, Number lowest, Number highest, Number& number)
{
    Number read = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), read);
    if (failure != std::errc{} || end != text.data() + text.size() || read < lowest || read > highest)
        return false;
    number = read;
    return true;
}

// Reads the arguments after the program's name. False, with the reason, for anything it
// does not know or a value out of its range.
bool ReadServerOptions(std::span<const std::string_view> arguments, ServerOptions_t& options, std::string& error);
// The lines --help prints.
std::string ServerUsage();
