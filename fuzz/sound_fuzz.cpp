// Arbitrary bytes as a WAVE file, loaded into a sample on an opened sound device (the
// dummy audio driver unless SDL_AUDIODRIVER says otherwise) and played. A sample that
// did not load plays nothing; one that did plays on one of its copies.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_game.h"
#include "ndx.h"

namespace {
NDX_Sound* Sound = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Sound = new NDX_Sound;
    if (Sound->Create(nullptr) != 0 || !Sound->Opened())
        FuzzFail("no sound device: the loader would not be reached");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The size picks the copies (-1 .. 3, fewer than one counts as one) and the volume.
    const int copies = static_cast<int>(size % 5) - 1;
    const int volume = -static_cast<int>(size % 10001);
    NDX_Sample sample;
    const bool loaded = sample.LoadMemory(Sound, data, size, copies) == 0;
    for (int shot = 0; shot < 2; ++shot) {
        int index = -1;
        const bool played = sample.Play(volume, &index) == 0;
        if (played && !loaded)
            FuzzFail("a sample that did not load played");
        if (played && (index < 0 || index >= std::max(copies, 1)))
            FuzzFail("a sample played on a copy it does not have");
    }
    if (loaded && sample.Copies() != std::max(copies, 1))
        FuzzFail("a loaded sample with the wrong number of copies");
    return 0;
}
