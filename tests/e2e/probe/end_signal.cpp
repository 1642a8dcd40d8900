// Preloaded into the game by tests/e2e/ending.sh: at one moment of its start-up, the n-th call
// of one of the functions below (QUORVEL_END_AT="SDL_ShowWindow 3"), or as the libraries are
// being initialised, before the game's own code runs (QUORVEL_END_AT="load": this library's
// constructor, which runs among theirs), it sends the game SIGTERM, and writes the wall clock
// in nanoseconds, read just before, to the file that QUORVEL_END_STAMP names. The signal comes
// from outside the game's code, as another process's would; only its moment is exact.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

void SendEnd()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (const char* stamp = std::getenv("QUORVEL_END_STAMP")) {
        const int fd = open(stamp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dprintf(fd, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        close(fd);
    }
    kill(getpid(), SIGTERM);
}

void Moment(const char* function)
{
    static int calls = 0;
    const char* at = std::getenv("QUORVEL_END_AT");
    const size_t length = std::strlen(function);
    if (at && std::strncmp(at, function, length) == 0 && at[length] == ' ' && ++calls == std::atoi(at + length + 1))
        SendEnd();
}

[[gnu::constructor]] void AtLoad()
{
    const char* at = std::getenv("QUORVEL_END_AT");
    if (at && std::strcmp(at, "load") == 0)
        SendEnd();
}

template <typename Function>
Function Real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int SDL_Init(uint32_t flags)
{
    Moment("SDL_Init");
    return Real<int (*)(uint32_t)>("SDL_Init")(flags);
}

void SDL_ShowWindow(void* window)
{
    Moment("SDL_ShowWindow");
    Real<void (*)(void*)>("SDL_ShowWindow")(window);
}

void SDL_HideWindow(void* window)
{
    Moment("SDL_HideWindow");
    Real<void (*)(void*)>("SDL_HideWindow")(window);
}

int Mix_OpenAudio(int frequency, uint16_t format, int channels, int chunkSize)
{
    Moment("Mix_OpenAudio");
    return Real<int (*)(int, uint16_t, int, int)>("Mix_OpenAudio")(frequency, format, channels, chunkSize);
}

void glTexImage2D(unsigned target, int level, int inner, int width, int height, int border, unsigned format,
                  unsigned type, const void* pixels)
{
    Moment("glTexImage2D");
    Real<void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*)>("glTexImage2D")(
        target, level, inner, width, height, border, format, type, pixels);
}

void glNewList(unsigned list, unsigned mode)
{
    Moment("glNewList");
    Real<void (*)(unsigned, unsigned)>("glNewList")(list, mode);
}

void SDL_GL_SwapWindow(void* window)
{
    Moment("SDL_GL_SwapWindow");
    Real<void (*)(void*)>("SDL_GL_SwapWindow")(window);
}

}  // extern "C"
