/*
 * A detached thread gathers standard input into lines and queues them, and the step loop takes the
 * whole queue at once. Both sides touch Waiting only while they hold Guard.
 */
#include "Zandor_svinput.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace {

std::mutex Guard;
std::deque<std::string> Waiting;

void Keep(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const std::lock_guard<std::mutex> lock(Guard);
    if (Waiting.size() < MaxWaitingLines)
        Waiting.push_back(std::move(line));
}

void ReadLines()
{
    std::string line;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        if (c == '\n') {
            Keep(std::move(line));
            // A moved-from string has unspecified contents, so it is emptied before the next line.
            line.clear();
        } else if (line.size() < MaxConsoleLineBytes) {
            // Bytes past the limit are dropped, yet reading goes on to the newline, so the rest of
            // a long line does not become a command of its own.
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty())
        Keep(std::move(line));
}

}  // namespace

void StartConsoleInput()
{
    // It is never joined: at the end it may still wait for a line that never comes.
    std::thread(ReadLines).detach();
}

std::vector<std::string> TakeConsoleLines()
{
    const std::lock_guard<std::mutex> lock(Guard);
    std::vector<std::string> lines(Waiting.begin(), Waiting.end());
    Waiting.clear();
    return lines;
}
