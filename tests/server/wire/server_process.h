// The dedicated server program run by a test: started with its arguments in a folder of its
// own, fed console lines on its standard input, its standard output kept line by line.
// Linux only (fork and exec); the process is ended when the object goes.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace wiretest {

class ServerProcess {
public:
    ServerProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Running() const { return pid > 0; }
    // A console line to the server.
    void Type(const std::string& line);
    // Takes what the server wrote so far.
    void ReadOutput();
    // Waits (at most seconds) until a line holds text; the line, or empty.
    std::string WaitForLine(const std::string& text, double seconds);
    bool Printed(const std::string& text);
    // Ends its input; its status once it ended within seconds, -1 otherwise (then killed).
    int Finish(double seconds);

    std::vector<std::string> lines;

private:
    pid_t pid = -1;
    int input = -1, output = -1;
    std::string partial;
};

// The program the tests run: QUORVEL_SERVER, or empty when unset.
std::string ServerProgram();

}  // namespace wiretest
