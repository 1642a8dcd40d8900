// The main window and the frame. Start-up and shut-down call every subsystem in a fixed
// order; the frame reads the mouse, runs the steps real time calls for (each the player
// pass, the rocket pass and the kill-feed pass) and draws. The per-player update and the
// kill feed live here too.
#include "Zandor_main.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <exception>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>

#include "Untfont.h"
#include "Zandor_cfg.h"
#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_rec.h"
#include "Zandor_dx.h"
#include "Zandor_gl.h"
#include "Zandor_input.h"
#include "Zandor_map.h"
#include "Zandor_plr.h"
#include "application.h"
#include "forms.h"
#include "gl_surface.h"

// ---- Shared values ---------------------------------------------------------------

std::string DataDir;
float FrameTime = 0;
float RealFrameTime = 0;
GameSettings_t GameSettings;
uint32_t MatchSeed = 0;

namespace {
std::minstd_rand RandomGenerator;
}

std::string DataFile(const std::string& name)
{
    std::string path = DataDir;
    path += plat::NativePath("Data/" + name);
    return path;
}

void SeedRandom(uint32_t seed)
{
    RandomGenerator.seed(seed);
}

// The engine's text form is its one state value, which seeding with it restores.
uint32_t RandomState()
{
    std::ostringstream state;
    state << RandomGenerator;
    return static_cast<uint32_t>(std::stoul(state.str()));
}

int32_t RandomBelow(int32_t n)
{
    if (n == 0)
        return 0;
    // minstd_rand yields 1 .. 2^31 - 2; minus one gives 0 .. 2^31 - 3, close enough to 0 .. 2^31 - 1.
    const int32_t r = static_cast<int32_t>(RandomGenerator() - 1);
    return r % n;
}

int32_t Trunc(double v)
{
    if (std::isnan(v))
        return std::numeric_limits<int32_t>::min();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

int32_t IntAbs(int32_t v)
{
    if (v == std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::max();
    return v < 0 ? -v : v;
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
void TfrmMain::Show()
{
    const bool consoleShown = frmCon && frmCon->Visible();
    plat::FormShow(window);
    plat::AppProcessEvents();
    plat::SetCursorPos(MouseAnchorX, MouseAnchorY);
    // The console stays in front with the start-up lines until the player puts it away.
    if (consoleShown)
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

namespace {

constexpr int KeyEscape = 27;

// While a demo plays, the one key of the game window that still acts besides Escape.
bool OpensConsole(int key)
{
    return key >= 0 && key < BindingCount && WithoutPadding(BindingTable[key].command) == "console";
}

}  // namespace

// Keys that went down while the console had the keyboard stay the console's: the game
// sees neither their repeats nor their release. While a demo plays, the player's keys do
// nothing but put the console up, and Escape ends the demo; held, its repeats do not go on
// to end the game.
void TfrmMain::FormKeyDown(int key, bool repeat)
{
    if (!ClaimKey(key, KeyOwner::Game, repeat) || key == demoEndKey_)
        return;
    if (!DemoPlaying()) {
        Press(key);
    } else if (key == KeyEscape) {
        demoEndKey_ = key;
        StopDemo();
    } else if (OpensConsole(key)) {
        Press(key);
    }
}

void TfrmMain::FormKeyUp(int key)
{
    if (ReleaseKey(key, KeyOwner::Game))
        LetGo(key);
}

// The keyboard went to another window, the console or another program's: the releases of
// the keys held here may never come back, so each is let go now. They stay the game's, so
// that their repeats do not type into the console.
void TfrmMain::FormDeactivate()
{
    for (int entry = 0; entry < BindingCount; ++entry)
        if (KeyHeldBy(entry, KeyOwner::Game))
            LetGo(entry);
}

void TfrmMain::LetGo(int key)
{
    if (key == demoEndKey_)
        demoEndKey_ = -1;
    else if (!DemoPlaying() || OpensConsole(key))
        Release(key);
}

void TfrmMain::Press(int entry)
{
    KeyBeingPressed = entry;
    PressBinding(entry);
    KeyBeingPressed = -1;
}

// A console shown by the key's binding comes up now (see TfrmCon::Show).
void TfrmMain::Release(int entry)
{
    ReleaseBinding(entry);
    if (frmCon)
        frmCon->GameKeyReleased(entry);
}

namespace {

int ButtonEntry(plat::MouseButton button)
{
    switch (button) {
    case plat::MouseButton::Left: return LeftMouseEntry;
    case plat::MouseButton::Right: return RightMouseEntry;
    case plat::MouseButton::Middle: return MiddleMouseEntry;
    case plat::MouseButton::WheelUp: return WheelUpEntry;
    case plat::MouseButton::WheelDown: return WheelDownEntry;
    }
    return -1;
}

}  // namespace

// A click on the game window while the console is shown puts the console away and does
// nothing in the game.
void TfrmMain::FormMouseDown(plat::MouseButton button)
{
    const int entry = ButtonEntry(button);
    if (frmCon && frmCon->Visible())
        ClaimKey(entry, KeyOwner::Console, false);
    else if (ClaimKey(entry, KeyOwner::Game, false) && !DemoPlaying())
        Press(entry);
}

void TfrmMain::FormMouseUp(plat::MouseButton button)
{
    const int entry = ButtonEntry(button);
    if (ReleaseKey(entry, KeyOwner::Game) && !DemoPlaying())
        Release(entry);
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
    if (DemoPlaying())
        PlayDemoSteps(now);
    else
        RunDueSteps(StepClock, now);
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

void SimulateFrame()
{
    for (int i = 0; i < PlayerCount; ++i) {
        const float ground = UpdateVertical(i);
        UpdateHorizontal(i);
        FireStep(i);
        if (Players[i].isBot)
            UpdateBot(i, ground);
        KillCreditStep(i);
    }
    RocketPass();
    KillFeedPass();
}

// ---- Player movement and terrain physics -----------------------------------------

namespace {

constexpr float LavaEscapeHeight = 2;
constexpr float WalkFactor = 0.02f;
// Beyond this magnitude the wrap loops would take long, or never end where yaw - 360 == yaw.
constexpr float YawLoopLimit = 360.0f * 1024;

// The truncated coordinate of a cell, kept within -2 .. 130: every index outside
// -1 .. 129 behaves alike (all its corners are lava), and index + 1 cannot overflow.
int CellIndex(float v)
{
    return std::clamp(Trunc(v), -2, MapSize + 1);
}

bool LandAt(int a, int b)
{
    return IsLand(HeightAt(a, b));
}

// Lava corners pull the shore down to 0, never below; a cell with no land corner is lava.
bool GroundHeight(const PlayerSlot& pl, int ix, int iy, float& ground)
{
    const bool inRange = ix >= -1 && ix <= MapSize && iy >= -1 && iy <= MapSize;
    if (!inRange || !(LandAt(ix, iy) || LandAt(ix + 1, iy) || LandAt(ix + 1, iy + 1) || LandAt(ix, iy + 1)))
        return false;
    const float fx = pl.x - ix, fy = pl.y - iy;
    ground = HeightAt(ix, iy) * (1 - fx) * (1 - fy) + HeightAt(ix + 1, iy) * fx * (1 - fy) +
             HeightAt(ix + 1, iy + 1) * fx * fy + HeightAt(ix, iy + 1) * (1 - fx) * fy;
    ground = std::max(ground, 0.0f);
    return true;
}

// Lava, once entered, keeps a player at or below height 2 from moving at all while land, or
// the grid line 0, lies in one of the nine cells around it; a land corner at (ix, iy) frees it.
bool HeldByLava(const PlayerSlot& pl, int ix, int iy)
{
    if (!pl.inLava || LandAt(ix, iy) || pl.z > LavaEscapeHeight)
        return false;
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
            if (LandAt(ix + a, iy + b) || ix + a == 0 || iy + b == 0)
                return true;
    return false;
}

// The horizontal velocity follows the wish once a frame, the more slowly the higher the
// player stands; below 0 it takes the wish at once.
void SmoothVelocity(float& vel, float wish, float z)
{
    if (z < 0)
        vel = wish;
    else if (vel != wish)
        vel = (wish + vel * (20 * z + 17)) / (20 * z + 18);
}

// Back into 0 .. 360 (360 itself stays); fmod is exact and lands where the loop would.
void WrapYaw(float& yaw)
{
    if (yaw > YawLoopLimit) {
        yaw = std::fmod(yaw, 360.0f);
        if (yaw == 0)
            yaw = 360;
    } else if (yaw < -YawLoopLimit) {
        yaw = std::fmod(yaw, 360.0f);
    }
    while (yaw > 360)
        yaw -= 360;
    while (yaw < 0)
        yaw += 360;
}

} // namespace

float UpdateVertical(int p)
{
    PlayerSlot& pl = Players[p];
    pl.z += pl.velZ * FrameTime;

    float ground;
    if (!GroundHeight(pl, CellIndex(pl.x), CellIndex(pl.y), ground)) {
        ground = LavaFloor;
        if (pl.velZ == 0)
            pl.velZ = -1;
        pl.onGround = false;
        pl.inLava = true;
    }
    if (pl.onGround)
        pl.velZ = 0;

    if (pl.z < ground && !pl.inLava) {
        if (!pl.onGround)
            pl.hitTimer *= 0.5f;
        pl.z = ground;
        pl.velZ = 0;
        pl.onGround = true;
    } else if (pl.z > LavaFloor) {
        if (pl.onGround && pl.z > ground)
            pl.z = ground;
        else if (Trunc(pl.z) != 0)  // no gravity while -1 < z < 1
            pl.velZ -= FrameTime * Gravity;
    } else if (pl.z <= LavaFloor) {  // the lava floor; a NaN z meets none of the cases
        pl.z = LavaFloor;
        pl.velZ = 0;
        pl.moveLeft = pl.moveRight = pl.moveForward = pl.moveBack = false;
        if (!pl.dead)
            PlayerDeath(p);
    }
    return ground;
}

// The vertical share moved only z, so the cell taken here is the one of the whole update.
void UpdateHorizontal(int p)
{
    PlayerSlot& pl = Players[p];
    const int ix = CellIndex(pl.x), iy = CellIndex(pl.y);
    pl.yaw += pl.yawRate * FrameTime;
    pl.pitch += pl.pitchRate * FrameTime;

    const double radians = pl.yaw * std::numbers::pi / 180;
    const float s = static_cast<float>(std::sin(radians)), c = static_cast<float>(std::cos(radians));
    const float side = WalkFactor * GameSettings.cl_sidespeed;
    const float fwd = WalkFactor * GameSettings.cl_forwardspeed;
    float wx = 0, wy = 0;
    if (pl.moveLeft) {
        wx -= c * side;
        wy += s * side;
    }
    if (pl.moveRight) {
        wx += c * side;
        wy -= s * side;
    }
    if (pl.moveForward) {
        wx += s * fwd;
        wy += c * fwd;
    }
    if (pl.moveBack) {
        wx -= s * fwd;
        wy -= c * fwd;
    }
    SmoothVelocity(pl.velX, wx, pl.z);
    SmoothVelocity(pl.velY, wy, pl.z);

    if (!HeldByLava(pl, ix, iy)) {
        pl.x += pl.velX * FrameTime;
        pl.y += pl.velY * FrameTime;
    }

    WrapYaw(pl.yaw);
    pl.pitch = std::clamp(pl.pitch, -90.0f, 90.0f);
}

// ---- Bot behaviour ---------------------------------------------------------------

namespace {

constexpr float MapCentre = 64.0f;
constexpr float LowFlight = 3.0f;
constexpr int DecisionOdds = 50;
constexpr int PushBackChance = 1;
constexpr int AimChance = 2;
constexpr int HeadingSpread = 20;
constexpr float GroundShotPitch = -80.0f;
constexpr float AimDrop = 5.0f;
constexpr double RadiansToDegrees = 180.0 / std::numbers::pi;

// Faces diagonally away from the centre, so a shot at the ground throws the bot back in.
void TurnOutwards(PlayerSlot& bot)
{
    if (bot.x < MapCentre && bot.y < MapCentre)
        bot.yaw = 215.0f + RandomBelow(HeadingSpread);
    else if (bot.x > MapCentre && bot.y > MapCentre)
        bot.yaw = 35.0f + RandomBelow(HeadingSpread);
    else if (bot.x > MapCentre && bot.y < MapCentre)
        bot.yaw = 125.0f + RandomBelow(HeadingSpread);
    else if (bot.x < MapCentre && bot.y > MapCentre)
        bot.yaw = -35.0f - RandomBelow(HeadingSpread);
}

// The elevation divides by the squared horizontal distance, which keeps far aims nearly level.
void AimAt(PlayerSlot& bot, const PlayerSlot& target)
{
    const float dx = target.x - bot.x, dy = target.y - bot.y, dz = target.z - bot.z;
    if (dy == 0) {
        bot.yaw = dx > 0 ? 90.0f : 270.0f;
    } else {
        const float heading = static_cast<float>(std::atan(static_cast<double>(dx) / dy) * RadiansToDegrees);
        bot.yaw = dy > 0 ? heading : heading + 180.0f;
    }
    const float horizontal = dx * dx + dy * dy;
    float elevation;
    if (horizontal == 0)
        elevation = dz > 0 ? 90.0f : -90.0f;
    else
        elevation = static_cast<float>(std::atan(static_cast<double>(dz) / horizontal) * RadiansToDegrees);
    bot.pitch = elevation - AimDrop;
    bot.attack = true;
}

}  // namespace

void UpdateBot(int b, float groundHeight)
{
    PlayerSlot& bot = Players[b];
    if (bot.dead) {
        Respawn(b);
        return;
    }
    if (!bot.onGround && bot.z - groundHeight < LowFlight) {
        if (RandomBelow(DecisionOdds) == PushBackChance && bot.velZ > 0) {
            TurnOutwards(bot);
            bot.pitch = GroundShotPitch;
            bot.attack = true;
        }
    }
    const int target = RandomBelow(PlayerCount);
    if (RandomBelow(DecisionOdds) == AimChance && target != b)
        AimAt(bot, Players[target]);
    if (bot.onGround) {
        bot.velZ = JumpSpeed;
        bot.onGround = false;
    }
}

// ---- Deaths and the kill feed ----------------------------------------------------

namespace {

KillFeed_t OpeningKillFeed()
{
    return {{"Quorvel 3D", "by the Quorvel 3D project", "quorvel@example.org", "https://quorvel.example.org/"},
            {5.0f, 6.0f, 7.0f, 8.0f},
            KillFeedLines};
}

void DropKillLine(int k)
{
    for (int i = k; i + 1 < KillFeed.count; ++i) {
        KillFeed.lines[i] = std::move(KillFeed.lines[i + 1]);
        KillFeed.timeLeft[i] = KillFeed.timeLeft[i + 1];
    }
    --KillFeed.count;
    KillFeed.lines[KillFeed.count].clear();
    KillFeed.timeLeft[KillFeed.count] = 0;
}

}  // namespace

KillFeed_t KillFeed = OpeningKillFeed();

void ResetKillFeed()
{
    KillFeed = OpeningKillFeed();
}

void KillCreditStep(int p)
{
    PlayerSlot& player = Players[p];
    if (player.hitTimer <= 0)
        player.lastAttacker = p;
    else if (player.onGround)
        player.hitTimer -= FrameTime;
}

void PlayerDeath(int p)
{
    PlayerSlot& victim = Players[p];
    victim.dead = true;
    if (victim.lastAttacker == p) {
        AddKillMessage(PlayerNames[p] + " killed himself!");
        --victim.frags;
    } else {
        const int attacker = victim.lastAttacker;
        AddKillMessage(PlayerNames[p] + " was killed by " + PlayerNames[attacker]);
        ++Players[attacker].frags;
    }
}

void AddKillMessage(const std::string& text)
{
    if (KillFeed.count == KillFeedLines)
        DropKillLine(0);
    KillFeed.lines[KillFeed.count] = text;
    KillFeed.timeLeft[KillFeed.count] = KillLineLifetime;
    ++KillFeed.count;
}

void KillFeedPass()
{
    for (int k = 0; k < KillFeed.count; ++k)
        KillFeed.timeLeft[k] -= FrameTime;
    int k = 0;
    while (k < KillFeed.count) {
        if (KillFeed.timeLeft[k] <= 0)
            DropKillLine(k);
        else
            ++k;
    }
}

// ---- Input dispatch --------------------------------------------------------------
//
// Keys and buttons act only through their bound commands. Unknown words stay silent here;
// every other message of a bound command still reaches the console.

void PressBinding(int entry)
{
    if (entry < 0 || entry >= BindingCount)
        return;
    ExecuteCommandLine(BindingTable[entry].command, false);
}

void ReleaseBinding(int entry)
{
    if (entry < 0 || entry >= BindingCount || !BindingTable[entry].command.starts_with('+'))
        return;
    std::string release = BindingTable[entry].command;
    release[0] = '-';
    ExecuteCommandLine(release, false);
}
