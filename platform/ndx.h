// The small DirectX kit the game uses: frame timer, display mode, input devices,
// sound device and samples. Status codes: 0 is success. Every object is silent and
// harmless when its device is missing.
#pragma once
#include <memory>
#include <string>

namespace plat {
struct Form;
}

class NDX_Timer {
public:
    NDX_Timer();                  // reads the high-resolution counter's frequency
    void Reset();                 // now becomes the reference
    double Elapsed(double scale); // (now - reference) in seconds * scale; now becomes the reference
private:
    unsigned long long reference_ = 0;
    double frequency_ = 1;
};

class NDX_Screen {
public:
    NDX_Screen();
    ~NDX_Screen();                // returns the display to its desktop mode
    int CreateDirectDraw();       // opens the primary display
    // flags 0: full screen at width x height when the display offers exactly that mode;
    // otherwise the window stays as it is and a non-zero status is returned. The depth is
    // not compared: displays offer no 16-bit modes today, and GL draws at any depth.
    int SetMode(int flags, plat::Form* window, int width, int height, int bitsPerPixel);
    bool FullScreen() const { return fullScreen_; }
private:
    plat::Form* window_ = nullptr;
    bool opened_ = false;
    bool fullScreen_ = false;
    int savedLeft_ = 0, savedTop_ = 0, savedWidth_ = 0, savedHeight_ = 0;  // the window before full screen
};

class NDX_Input {
public:
    int Create(void* instance, plat::Form* window);
};

class NDX_Sound {
public:
    NDX_Sound();
    ~NDX_Sound();
    int Create(plat::Form* window);  // opens the default audio device
    bool Opened() const { return opened_; }
private:
    bool opened_ = false;
    bool audioUp_ = false;  // this object holds the platform's audio subsystem
};

class NDX_Sample {
public:
    NDX_Sample();
    ~NDX_Sample();
    // The whole WAVE file into copies voices (fewer than 1 counts as 1).
    int Load(NDX_Sound* sound, const std::string& path, int copies);
    // The same from bytes in memory.
    int LoadMemory(NDX_Sound* sound, const void* data, size_t size, int copies);
    // Starts the first copy that is not sounding, at volume in hundredths of a decibel
    // (0 = full level, negative quieter). Nothing plays when every copy sounds.
    int Play(int volume, int* index);
    int Copies() const;
private:
    struct Voices;
    std::unique_ptr<Voices> voices_;
};
