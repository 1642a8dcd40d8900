// The main window and the frame. Start-up and shut-down call every subsystem in a fixed
// order; the frame reads the mouse, runs the steps real time calls for (each the player
// pass, the rocket pass and the kill-feed pass) and draws. The window's keys and buttons
// are Zandor_dispatch's.
#include "Zandor_main.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <exception>

#include "Zandor_cfg.h"
#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_font.h"
#include "Zandor_gamecmd.h"
#include "Zandor_rec.h"
#include "Zandor_dx.h"
#include "Zandor_gl.h"
#include "Zandor_input.h"
#include "Zandor_map.h"
#include "Zandor_netgame.h"
#include "Zandor_netlist.h"
#include "Zandor_plr.h"
#include "application.h"
#include "forms.h"
#include "gl_surface.h"

// ---- Shared values ---------------------------------------------------------------

std::string DataDir;
float RealFrameTime = 0;

std::string DataFile(const std::string& name)
{
    std::string path = DataDir;
    path += plat::NativePath("Data/" + name);
    return path;
}

// ---- Main window: start-up, frame loop, shut-down --------------------------------

TfrmMain* frmMain = nullptr;

namespace {

// The executable's folder with a trailing separator; empty (the current folder) for a bare name.
std::string FolderOf(const std::string& path)
{
    const size_t separator = path.rfind(plat::PathSeparator);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace

TfrmMain::TfrmMain()
{
    plat::FormDesc desc;
    desc.caption = "Dru Zandor 3D";
    desc.left = 0;
    desc.top = 0;
    desc.clientWidth = WindowWidth;
    desc.clientHeight = WindowHeight;
    desc.border = plat::FormBorder::None;
    desc.openGL = true;
    plat::FormEvents events;
    events.keyDown = [this](int key, bool repeat) { FormKeyDown(key, repeat); };
    events.keyUp = [this](int key) { FormKeyUp(key); };
    events.mouseDown = [this](plat::MouseButton button) { FormMouseDown(button); };
    events.mouseUp = [this](plat::MouseButton button) { FormMouseUp(button); };
    events.deactivate = [this] { FormDeactivate(); };
    events.close = [] { plat::AppTerminate(); };
    window = plat::CreateForm(desc, std::move(events));
}

TfrmMain::~TfrmMain()
{
    try {
        FormDestroy();
    } catch (const std::exception& error) {
        plat::AppShowException(error.what());
    } catch (...) {
        plat::AppShowException("");
    }
    plat::DestroyForm(window);
}

void TfrmMain::FormCreate()
{
    DataDir = FolderOf(plat::AppExecutablePath());
    MatchSeed = static_cast<uint32_t>(std::time(nullptr));
    SeedRandom(MatchSeed);
    PlayerCount = 1;
    startedUp_ = true;
    AddGameCommands();

    // A signal to end is acted on between the long steps: what is set up by then is taken
    // down by the ordinary shut-down.
    frmCon = new TfrmCon;
    plat::AppSetFaultReport([](const std::string& line) { ConsolePrint(line, true); });
    frmCon->Show();
    startedUp_ = InitDirectX(window) && startedUp_;
    if (plat::AppTerminated())
        return;
    frmCon->Hide();
    frmCon->MoveTo(0, 0);
    frmCon->Show();
    frmCon->Repaint();

    const bool glReady = InitOpenGL(window);
    startedUp_ = glReady && startedUp_;
    swapWaitsForDisplay_ = glReady && plat::SetSwapInterval(1);
    if (plat::AppTerminated())
        return;

    // The console is repainted before each step that can take a while, not for every line.
    ConsolePrint("Software Initializating...", false);
    ConsolePrint("  Initializating Software Input...", false);
    InitKeyTable();
    CursorPoint.emplace();
    ConsolePrint("  Generating Map...", true);
    GenerateMap();
    if (plat::AppTerminated())
        return;
    ConsolePrint("  Other Initializations...", true);
    plat::FormHideCursor(window);
    plat::AppSetIdleHandler([this](bool& done) { AppIdle(done); });
    LoadFont();
    plat::SetCursorPos(MouseAnchorX, MouseAnchorY);

    if (!startedUp_) {
        frmCon->Hide();
        frmCon->ShowModal();
        plat::AppTerminate();
        return;
    }
    if (plat::AppTerminated())
        return;
    LocalPlayer = 0;
    PlayerNames[LocalPlayer] = DefaultLocalName;
    for (int p = 0; p < PlayerCount; ++p)
        Respawn(p);
    // A respawned player stands below the ground until its next update lifts it; behind the
    // start-up console, before any step, the players are shown standing on it already.
    FrameTime = 0;
    for (int p = 0; p < PlayerCount; ++p)
        UpdateVertical(p);
    ConsolePrint("Software Initializated successfully", false);
    ConsolePrint(ConsoleSeparator, false);
    frmCon->Refresh();
    ReadConfig();
    RecoverDemos();
}

// Showing the window moves the pointer's focus and mode, and the platform reports that as
// motion: the cursor goes back to the anchor once those events are handled, so that the
// first frame sees only what the player does.
// The console stays in front with the start-up lines until the player puts it away: the
// game window comes up behind it where the platform can show it there, otherwise in front,
// and the console is shown again over it.
void TfrmMain::Show()
{
    const bool consoleShown = frmCon && frmCon->Visible();
    const bool behindConsole = consoleShown && plat::FormShowBehind(window);
    if (!behindConsole)
        plat::FormShow(window);
    plat::AppProcessEvents();
    plat::SetCursorPos(MouseAnchorX, MouseAnchorY);
    if (consoleShown && !behindConsole)
        frmCon->Show();
}

void KeepPlayersFiles()
{
    EndDemos();
    WriteConfigIfChanged();
}

void TfrmMain::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    KeepPlayersFiles();
    CursorPoint.reset();
    ShutdownDirectX();
    ShutdownOpenGL(window);
}

// The simulation runs in fixed steps whatever the frame rate; the frames themselves are
// paced by the buffer swap where it waits for the display, otherwise by FrameWait. The
// match begins when the start-up console is first put away. A demo playing takes the
// match's place; a timedemo draws its frames without waiting for anything.
void TfrmMain::AppIdle(bool& done)
{
    done = false;
    if (DemoTimed() != timing_) {
        timing_ = DemoTimed();
        if (swapWaitsForDisplay_)
            plat::SetSwapInterval(timing_ ? 0 : 1);
    }
    if (!swapWaitsForDisplay_ && !timing_) {
        const double wait = FrameWait(plat::AppClockSeconds(), nextFrameStart_);
        if (wait > 0)
            plat::AppSleep(wait);
    }
    RealFrameTime = static_cast<float>(FrameTimer.Elapsed(1.0));
    const double now = plat::AppClockSeconds();
    if (!StepClock.running && !(frmCon && frmCon->Visible()))
        StartStepClock(StepClock, now);
    plat::GetCursorPos(CursorPoint->x, CursorPoint->y);
    if (StepClock.running && !DemoPlaying())
        MouseLook(CursorPoint->x, CursorPoint->y);
    plat::SetCursorPos(MouseAnchorX, MouseAnchorY);
    ReadDemoSlice();
    ServerListFrame();
    if (DemoPlaying())
        PlayDemoSteps(now);
    else if (NetPlaying())
        RunNetFrame(now);
    else
        RunDueSteps(StepClock, now, RecordStep);
    if (frmCon)
        frmCon->EndBatch();
    RenderFrame();
}

double FrameWait(double now, double& nextStart)
{
    const double wait = std::max(0.0, nextStart - now);
    nextStart = std::max(nextStart, now) + 1.0 / MaxFrameRate;
    return wait;
}

void MouseLook(int cursorX, int cursorY)
{
    AddMouseMotion(cursorX - MouseAnchorX, cursorY - MouseAnchorY);
}
