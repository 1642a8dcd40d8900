// Runs a command the way an overloaded machine runs it: its whole process group stopped
// for a while, then let run for a while, over and over, until the command ends.
//   starve <stopped ms>/<running ms> <command> [arguments...]
// Ends with the command's exit status (128 + the signal that ended it).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace {

volatile sig_atomic_t forwarded = 0;

void Remember(int signal)
{
    forwarded = signal;
}

bool ParseCycle(const char* text, long& stoppedMs, long& runningMs)
{
    char* end = nullptr;
    stoppedMs = std::strtol(text, &end, 10);
    if (end == text || *end != '/' || stoppedMs < 0)
        return false;
    const char* running = end + 1;
    runningMs = std::strtol(running, &end, 10);
    return end != running && *end == '\0' && runningMs > 0;
}

void SleepMs(long ms)
{
    timespec left{ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR && !forwarded) {
    }
}

// True once the child has ended; its status then in status.
bool Ended(pid_t child, int& status)
{
    return waitpid(child, &status, WNOHANG) == child;
}

int ExitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv)
{
    long stoppedMs = 0, runningMs = 0;
    if (argc < 3 || !ParseCycle(argv[1], stoppedMs, runningMs)) {
        std::fprintf(stderr, "usage: starve <stopped ms>/<running ms> <command> [arguments...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("starve: fork");
        return 2;
    }
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "starve: cannot run %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    setpgid(child, child);  // also here: the first stop may come before the child's own call
    struct sigaction action = {};
    action.sa_handler = Remember;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);

    int status = 0;
    for (;;) {
        SleepMs(runningMs);
        if (forwarded) {
            // The command's group takes the signal running, and is waited for.
            kill(-child, forwarded);
            kill(-child, SIGCONT);
            waitpid(child, &status, 0);
            break;
        }
        if (Ended(child, status))
            break;
        kill(-child, SIGSTOP);
        SleepMs(stoppedMs);
        kill(-child, SIGCONT);
    }
    kill(-child, SIGCONT);  // what the command left behind in its group is not left stopped
    return ExitCode(status);
}
