// The main window: start-up, the frame loop with mouse look, shut-down, the per-player
// update of the simulation, the kill feed and the main window's input handlers.
// Also the shared values every unit reads: DataDir, FrameTime, GameSettings, RandomBelow.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Zandor_step.h"

namespace plat {
struct Form;
enum class MouseButton;
}

struct GameSettings_t {
    int32_t fov = 90;
    float sensitivity = 7.0f;
    float cl_forwardspeed = 300.0f;
    float cl_sidespeed = 480.0f;
};

constexpr int KillFeedLines = 4;
constexpr float KillLineLifetime = 8.0f;  // seconds a kill-feed line shows

struct KillFeed_t {
    std::string lines[KillFeedLines];
    float timeLeft[KillFeedLines] = {};
    int32_t count = 0;
};

constexpr float Gravity = 15.0f;
constexpr float LavaFloor = -11.0f;
constexpr float JumpSpeed = 10.0f;
constexpr int WindowWidth = 800;
constexpr int WindowHeight = 600;
constexpr int MouseAnchorX = 400;
constexpr int MouseAnchorY = 300;

extern std::string DataDir;      // the executable's folder with a trailing separator
// DataDir + "Data/" + name, in the platform's separators (name is written with '/').
std::string DataFile(const std::string& name);
extern float FrameTime;          // seconds of game time the running step covers: StepSeconds
extern float RealFrameTime;      // real seconds since the previous frame began
extern GameSettings_t GameSettings;
extern KillFeed_t KillFeed;
extern uint32_t MatchSeed;       // what start-up seeded RandomBelow with: the island's seed

// Seeds RandomBelow's generator (start-up seeds it with the time in seconds).
void SeedRandom(uint32_t seed);
// The generator's whole state, 1 .. 2147483646: SeedRandom(RandomState()) carries the
// sequence on unchanged (demos save and restore it).
uint32_t RandomState();
// A pseudo-random integer r mod n with r uniform in 0 .. 2147483647; 0 when n is 0.
int32_t RandomBelow(int32_t n);
// Truncation toward zero, saturated to the int range; NaN gives INT32_MIN.
int32_t Trunc(double v);
// Absolute value, saturated (the absolute value of INT32_MIN is INT32_MAX).
int32_t IntAbs(int32_t v);

// Where the frame loop reads the mouse cursor, in screen coordinates.
struct CursorPoint_t {
    int32_t x = 0, y = 0;
};

class TfrmMain {
public:
    TfrmMain();   // the borderless 800 x 600 window at (0, 0)
    ~TfrmMain();  // runs FormDestroy unless it has run
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;
    void FormCreate();
    void FormDestroy();
    void FormKeyDown(int key, bool repeat = false);
    void FormKeyUp(int key);
    void FormMouseDown(plat::MouseButton button);
    void FormMouseUp(plat::MouseButton button);
    void FormDeactivate();
    void AppIdle(bool& done);
    // Puts the game window on screen once start-up is done, as the message loop begins.
    void Show();
    // False once a set-up step reported failure; the program then ends after the modal console.
    bool StartedUp() const { return startedUp_; }
    plat::Form* window = nullptr;
    std::optional<CursorPoint_t> CursorPoint;  // exists from start-up to shut-down
    StepClock_t StepClock;  // runs from the moment the start-up console is first put away
private:
    void Press(int entry);
    void Release(int entry);
    void LetGo(int key);
    bool startedUp_ = false;
    bool swapWaitsForDisplay_ = false;
    bool timing_ = false;  // a timedemo runs: no wait for the display
    int demoEndKey_ = -1;  // the key that ended a demo, until it comes up
    double nextFrameStart_ = 0;
    bool destroyed_ = false;
};
extern TfrmMain* frmMain;

// The first steps of the shut-down, and all of it that is left when the program must end at
// once: the recording finished, the demo playing ended, config.cfg written if it changed.
void KeepPlayersFiles();

// Mouse look: the cursor's offset from the anchor is motion for the next step to turn by.
void MouseLook(int cursorX, int cursorY);

// Where the display cannot wait for its refresh, frames are drawn at most this often a second.
constexpr double MaxFrameRate = 100;
// Seconds to wait before a frame wanted at now; moves nextStart on by one frame period,
// never to a time already past, so a slow frame is not followed by a burst.
double FrameWait(double now, double& nextStart);

// The per-player update, in the order the frame loop runs it.
// Vertical share (gravity, ground, lava, landing, lava floor); returns the ground height G.
float UpdateVertical(int p);
// Horizontal share (turning, walking, smoothing, lava escape, angle limits).
void UpdateHorizontal(int p);
void UpdateBot(int b, float groundHeight);
void KillCreditStep(int p);
// A player reached the lava floor while alive.
void PlayerDeath(int p);
void AddKillMessage(const std::string& text);
void KillFeedPass();
// One step of the simulation without drawing: player pass, rocket pass, kill-feed pass.
// The frame loop runs it with FrameTime = StepSeconds (see RunStep).
void SimulateFrame();

// The press and release rules of the binding table entry (keys at their code, mouse at 0 and 1).
// Entries outside the table, such as key codes from 255 up, run nothing.
void PressBinding(int entry);
void ReleaseBinding(int entry);

// The kill feed as it stands at program start (tests restore it).
void ResetKillFeed();
