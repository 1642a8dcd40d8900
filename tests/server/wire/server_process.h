// The dedicated server program run by a test: started with its arguments (through a
// runner, when one is given) in the temporary folder, fed console lines on its standard
// input, its standard output kept line by line. Linux only (fork and exec); the process is
// ended when the object goes.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace wiretest {

class ServerProcess {
public:
    ServerProcess(const std::string& runner, const std::string& program, const std::vector<std::string>& arguments);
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
    // Waits (at most seconds) for the start line; the port it names, or 0.
    int WaitForPort(double seconds);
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
// What starts it when it is not a program of this system (tests/win32/wine_run.sh for the
// Windows one): QUORVEL_SERVER_RUNNER, or empty.
std::string ServerRunner();

}  // namespace wiretest
