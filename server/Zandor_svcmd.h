// The dedicated server's console commands: a table of name, help line and handler, run on
// the lines typed at the server's console and on the lines of the files exec runs. Only
// the operator's text comes here; no datagram ever does.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "Zandor_svnet.h"

// An exec file larger than this is not run; files run from files go this deep at most.
constexpr size_t MaxExecFileBytes = 64 * 1024;
constexpr int MaxExecDepth = 8;

struct ServerConsole_t {
    SvNet_t& server;
    bool quit = false;  // quit asked for it
    int execDepth = 0;
};

struct ServerCommand_t {
    const char* name;
    const char* help;
    // argument: the line after the command's name, without the spaces around it.
    void (*run)(ServerConsole_t& console, std::string_view argument);
};

std::span<const ServerCommand_t> ServerCommands();

// Runs one line: a command's name, then its argument. An empty line does nothing.
void RunServerCommand(ServerConsole_t& console, std::string_view line);
