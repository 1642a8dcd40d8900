/*
 * Runs a child program with its standard input and output on two pipes and collects what it
 * prints. The constructor leaves the process number and the parent's two pipe ends in the object.
 * ReadOutput moves what has come into partial and from there into lines, and the waiting methods
 * call it in a loop with a short poll until a line, the exit or the deadline comes. A pid above 0
 * means a child not yet reaped, which Finish or the destructor must still wait for.
 */
#include "server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace wiretest {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

ServerProcess::ServerProcess(const std::string& runner, const std::string& program,
                             const std::vector<std::string>& arguments)
{
    int toServer[2], fromServer[2];
    if (pipe(toServer) != 0)
        return;
    if (pipe(fromServer) != 0) {
        close(toServer[0]);
        close(toServer[1]);
        return;
    }
    // With a runner the words are runner, program, arguments, and execv starts the runner. argv
    // points into these strings, so words must not change once it is filled.
    std::vector<std::string> words = {program};
    if (!runner.empty())
        words.insert(words.begin(), runner);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string folder = std::filesystem::temp_directory_path().string();
    pid = fork();
    if (pid == 0) {
        dup2(toServer[0], STDIN_FILENO);
        dup2(fromServer[1], STDOUT_FILENO);
        // The child must drop its copy of the writing end too, or its own input could never reach
        // an end.
        close(toServer[0]);
        close(toServer[1]);
        close(fromServer[0]);
        close(fromServer[1]);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        // The folder has changed by now, so a relative program path is looked up from the
        // temporary folder. If the start fails, Finish returns 127.
        execv(words.front().c_str(), argv.data());
        _exit(127);
    }
    close(toServer[0]);
    close(fromServer[1]);
    input = toServer[1];
    output = fromServer[0];
    // Without this the read loop in ReadOutput would block as soon as the pipe is empty.
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
    // Holds for the whole test process: a write to a server that has gone then fails in Type
    // instead of ending the tests.
    signal(SIGPIPE, SIG_IGN);
}

ServerProcess::~ServerProcess()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (input >= 0)
        close(input);
    if (output >= 0)
        close(output);
}

void ServerProcess::Type(const std::string& line)
{
    const std::string text = line + "\n";
    if (input >= 0 && write(input, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        close(input);
        input = -1;
    }
}

void ServerProcess::ReadOutput()
{
    char buffer[4096];
    ssize_t got = 0;
    while (output >= 0 && (got = read(output, buffer, sizeof buffer)) > 0) {
        partial.append(buffer, static_cast<size_t>(got));
        // "ab\r\ncd" gives the line "ab" and leaves "cd" in partial for the next read.
        for (size_t end = partial.find('\n'); end != std::string::npos; end = partial.find('\n')) {
            // Without the carriage return of Windows' line ends.
            lines.push_back(partial.substr(0, end > 0 && partial[end - 1] == '\r' ? end - 1 : end));
            partial.erase(0, end + 1);
        }
    }
}

std::string ServerProcess::WaitForLine(const std::string& text, double seconds)
{
    const Clock::time_point end = After(seconds);
    // Starts at the first line kept, so a line read before the call counts too; seen then spares
    // searching a line twice.
    for (size_t seen = 0;;) {
        ReadOutput();
        for (; seen < lines.size(); ++seen)
            if (lines[seen].find(text) != std::string::npos)
                return lines[seen];
        if (Clock::now() >= end)
            return {};
        pollfd ready = {output, POLLIN, 0};
        poll(&ready, 1, 20);
    }
}

bool ServerProcess::Printed(const std::string& text)
{
    ReadOutput();
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

int ServerProcess::WaitForPort(double seconds)
{
    constexpr std::string_view Said = " on port ";
    const std::string started = WaitForLine(std::string(Said), seconds);
    return started.empty() ? 0 : std::atoi(started.c_str() + started.find(Said) + Said.size());
}

int ServerProcess::Finish(double seconds)
{
    if (pid <= 0)
        return -1;
    Type("quit");
    const Clock::time_point end = After(seconds);
    int status = 0;
    // Reading goes on during the wait, since a server blocked on a full pipe could not exit.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        ReadOutput();
        if (Clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
            return -1;
        }
        pollfd ready = {output, POLLIN, 0};
        poll(&ready, 1, 20);
    }
    // The number is reaped and may go to another process, so the destructor must not kill it.
    pid = -1;
    ReadOutput();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ServerProgram()
{
    const char* program = std::getenv("QUORVEL_SERVER");
    return program ? program : "";
}

std::string ServerRunner()
{
    const char* runner = std::getenv("QUORVEL_SERVER_RUNNER");
    return runner ? runner : "";
}

}  // namespace wiretest
