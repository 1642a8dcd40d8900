#include "Zandor_netgame.h"

#include <algorithm>
#include <cmath>

#include "Zandor_con.h"
#include "Zandor_cvar.h"
#include "Zandor_demo.h"
#include "Zandor_dx.h"
#include "Zandor_gl.h"
#include "Zandor_main.h"
#include "Zandor_map.h"
#include "Zandor_net.h"
#include "Zandor_netdrive.h"
#include "Zandor_sim.h"
#include "Zandor_state.h"
#include "application.h"

namespace {

bool SessionsForbidden = false;

NetSession_t Session;

// The single-player match while a session runs (a session takes the island and the tables),
// whether the session's island is drawn yet, and the session's kill feed.
struct LeftMatch_t {
    bool kept = false;
    DemoState_t state;
};
LeftMatch_t LeftMatch;
bool ShowingSession = false;
KillFeed_t SessionFeed;

void PrintSessionLines()
{
    for (const std::string& line : Session.lines)
        ConsolePrint(line, true);
    Session.lines.clear();
}

// A session starts: the single-player match is kept, unless an earlier session still keeps it.
void KeepLeftMatch()
{
    if (!LeftMatch.kept)
        LeftMatch = {true, TakeDemoState()};
    ShowingSession = false;
    SessionFeed = KillFeed_t{};
}

// The island of the match's seed again, its tables as they were, and its steps from now on.
void BringBackLeftMatch(double now)
{
    if (!LeftMatch.kept)
        return;
    SeedRandom(MatchSeed);
    GenerateHeightsAndSpawns();
    CompileTerrainTiles();
    ApplyDemoState(LeftMatch.state);
    BringBackRosterModels();
    LeftMatch = {};
    ShowingSession = false;
    ScoreboardPings = NoPings;
    LocalPlayer = 0;
    // What the player set during the session: the speeds went with its inputs, the name to the server.
    LocalSlotFromSettings();
    PlayerNames[LocalPlayer] = Session.name;
    ClearStepInput();
    if (frmMain && frmMain->StepClock.running)
        StartStepClock(frmMain->StepClock, now);
}

// Chat lines and deaths join the feed as the single-player deaths do; it ages by the frame's
// real time (the next step sets FrameTime back to its own).
void FeedSessionLines(const std::vector<MatchEvent_t>& sounds, float seconds)
{
    KillFeed = SessionFeed;
    for (const std::string& line : Session.chat)
        AddKillMessage(line);
    Session.chat.clear();
    for (const MatchEvent_t& event : sounds)
        if (event.kind == MatchEventKind::Death)
            AddKillMessage(event.line);
    FrameTime = seconds;
    KillFeedPass();
    SessionFeed = KillFeed;
}

// The tables as the frame draws them: the prediction, every other player where it is
// drawn now, the own player's buttons as the keys hold them.
void ShowSession(uint8_t held, net::Milliseconds now)
{
    const Client_t& client = Session.client;
    if (!client.predicting)
        return;
    if (!ShowingSession) {
        CompileTerrainTiles();  // the server's island
        ShowingSession = true;
    }
    ApplyDemoState(client.predicted);
    for (int p = 0; p < PlayerCount; ++p) {
        const DrawnPlayer_t drawn = ClDrawnPlayer(client, p, now);
        if (!drawn.present)
            continue;
        PlayerSlot& player = Players[p];
        player.x = drawn.x, player.y = drawn.y, player.z = drawn.z;
        player.pitch = drawn.pitch, player.yaw = drawn.yaw, player.dead = drawn.dead;
    }
    ShowSessionModels();
    ScoreboardPings = ClPings(client);
    LocalPlayer = client.slot;
    SetButtons(Players[LocalPlayer], held);
}

// The settings hold whole speeds in their range; a demo's slot could leave another in them.
int32_t WholeWalkSpeed(float speed)
{
    return std::clamp(static_cast<int32_t>(Trunc(speed)), static_cast<int32_t>(LowestWalkSpeed),
                      static_cast<int32_t>(HighestWalkSpeed));
}

}  // namespace

NetSession_t& GameSession()
{
    return Session;
}

int64_t SessionNow()
{
    return static_cast<net::Milliseconds>(std::floor(plat::AppClockSeconds() * 1000));
}

bool NetPlaying()
{
    return Session.phase != NetPhase::Idle;
}

const std::string* SessionName()
{
    return NetPlaying() ? &Session.name : nullptr;
}

void ForbidGameSessions()
{
    SessionsForbidden = true;
}

bool GameSessionsForbidden()
{
    if (SessionsForbidden)
        ConsolePrint("Network play is off in this program", true);
    return SessionsForbidden;
}

void StartGameSession(const std::string& target)
{
    if (GameSessionsForbidden())
        return;
    const std::string name = NetPlaying() ? Session.name : PlayerNames[LocalPlayer];
    if (NetConnect(Session, target, name, SessionNow())) {
        KeepLeftMatch();
        EndDemosForSession();
    }
    PrintSessionLines();
    if (!NetPlaying())
        BringBackLeftMatch(plat::AppClockSeconds());
}

void EndGameSession(const std::string& reason)
{
    NetDisconnect(Session, reason, SessionNow());
    PrintSessionLines();
    BringBackLeftMatch(plat::AppClockSeconds());
}

void RunNetFrame(double now)
{
    const net::Milliseconds ms = static_cast<net::Milliseconds>(std::floor(now * 1000));
    // Until the server has taken the player in, what the mouse and the keys did goes nowhere.
    if (Session.phase == NetPhase::Connecting)
        ClearStepInput();
    uint8_t held = ButtonsOf(Players[LocalPlayer]);
    NetRound(Session, ms, [&] {
        SetButtons(Players[LocalPlayer], held);
        const StepInput_t input = TakeStepInput();
        held = input.held;
        InputStep_t step = InputStepOf(input, GameSettings.sensitivity);
        step.speeds = {WholeWalkSpeed(GameSettings.cl_forwardspeed), WholeWalkSpeed(GameSettings.cl_sidespeed)};
        return step;
    });
    PrintSessionLines();
    if (!NetPlaying()) {
        BringBackLeftMatch(now);
        return;
    }
    ShowSession(held, ms);
    const std::vector<MatchEvent_t> sounds = ClTakeSounds(Session.client);
    if (ShowingSession) {
        FeedSessionLines(sounds, RealFrameTime);
        PlayMatchEvents(sounds);
    }
}
