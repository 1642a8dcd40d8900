// The main window: start-up, the frame loop with mouse look, shut-down and the main
// window's input handlers (defined in Zandor_dispatch). Also DataDir, which the game's units
// read; the player's settings are in Zandor_settings.h, the match's own values in Zandor_sim.h.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Zandor_plr.h"
#include "Zandor_settings.h"
#include "Zandor_sim.h"
#include "Zandor_step.h"

namespace plat {
struct Form;
enum class MouseButton;
}

constexpr int WindowWidth = 800;
constexpr int WindowHeight = 600;
constexpr int MouseAnchorX = 400;
constexpr int MouseAnchorY = 300;

extern std::string DataDir;      // the executable's folder with a trailing separator
// DataDir + "Data/" + name, in the platform's separators (name is written with '/').
std::string DataFile(const std::string& name);
extern float RealFrameTime;      // real seconds since the previous frame began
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
