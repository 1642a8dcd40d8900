// The game's rows of the command and settings tables, and what connects the interpreter to
// the console, the step input, the files and the demos.
#include "Zandor_gamecmd.h"

#include "Zandor_cfg.h"
#include "Zandor_con.h"
#include "Zandor_cvar.h"
#include "Zandor_demo.h"
#include "Zandor_gl.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_netcmd.h"
#include "Zandor_plr.h"
#include "Zandor_rec.h"
#include "Zandor_settings.h"
#include "Zandor_step.h"
#include "application.h"

namespace {

// Looks LocalPlayer up at each call and returns a reference, so the capture-free lambdas of the
// tables below write to the slot of whoever is the local player when the command runs, not when
// the table was built.
PlayerSlot& Local()
{
    return Players[LocalPlayer];
}

// The three conditions of PlayCommands, plain functions without arguments so that a row can name
// them. Dead picks between the two +attack rows: while it holds, fire runs Respawn rather than
// pressing ButtonAttack.
bool Alive() { return MayMove(Local()); }
bool Dead() { return MayRespawn(Local()); }
bool CanJump() { return MayJump(Local()); }

// Three uses, told apart by which words are empty: key and command bind, a key alone shows its
// binding, and no key prints the usage and fails.
CommandResult Bind(const Words& w)
{
    // The command is joined from exactly three words, present or not: "bind f jump" hands BindKey
    // "jump" with two trailing spaces, and words past w[4] are not passed on. Whoever compares a
    // bound command must allow for such padding, as OpensConsole does with WithoutPadding.
    if (!w[2].empty())
        return BindKey(w[1], w[2] + " " + w[3] + " " + w[4]) ? CommandResult::Done : CommandResult::Failed;
    if (w[1].empty()) {
        CommandPrint("BIND [KEY] [ACTION]", true);
        return CommandResult::Failed;
    }
    const int key = FindKey(w[1]);
    // Must come before the table is read: -1 is no index into BindingTable.
    if (key == -1) {
        CommandPrint("Unknown key " + w[1], true);
        return CommandResult::Failed;
    }
    // Nothing was changed, so the result is Shown, not the Done of a new binding.
    CommandPrint(BindingTable[key].name + "=" + BindingTable[key].command, true);
    return CommandResult::Shown;
}

// A command that only acts: it has nothing to fail at.
CommandAction Does(void (*act)())
{
    // The function pointer is captured by value, so the action stays valid after Does has
    // returned.
    return [act](const Words&) {
        act();
        return CommandResult::Done;
    };
}

// The demo commands say themselves how they went; no file runs them.
CommandAction DoesWithName(void (*act)(const std::string& name))
{
    // Only the first word after the command is the name; left out, it reaches act as an empty
    // string, unchecked here.
    return [act](const Words& w) {
        act(w[1]);
        return CommandResult::Done;
    };
}

// Only bind and exec carry InFiles. PlayDemo serves two rows that differ just in the pace they
// pass.
const Command_t FileAndDemoCommands[] = {
    {{"bind"},          Reach::Player, nullptr, Bind, "   Bind [key] [command] - assign command to key;", InFiles},
    {{"exec"},          Reach::Match,  nullptr, [](const Words& w) { return ExecFile(w[1]); },
     "   Exec [file] - run commands from a file;", InFiles},
    {{"writeconfig"},   Reach::Player, nullptr, [](const Words&) { return WriteConfigNow(); },
     "   WriteConfig - save settings and bindings;"},
    {{"record"},        Reach::Match,  nullptr, DoesWithName(RecordDemo), "   Record [name] - record a demo (Stop ends it);"},
    {{"stop"},          Reach::Player, nullptr, Does(StopDemo)},
    {{"playdemo"},      Reach::Player, nullptr, DoesWithName([](const std::string& name) { PlayDemo(name, DemoPace::Recorded); }),
     "   PlayDemo [name] - play a demo back;"},
    {{"timedemo"},      Reach::Player, nullptr, DoesWithName([](const std::string& name) { PlayDemo(name, DemoPace::Timed); }),
     "   TimeDemo [name] - play a demo at full speed, time it;"},
};

// After the network's commands in help.
const Command_t PlayCommands[] = {
    {{"exit", "quit"},  Reach::Player, nullptr, Does(plat::AppTerminate), "   Exit (or Quit) - exit from game;"},
    {{"+moveleft"},     Reach::Match,  Alive,   Does([] { PressButton(ButtonMoveLeft); }),
     "   +MoveLeft (+MoveRight, +Forward, +Back) - move;"},
    {{"+moveright"},    Reach::Match,  Alive,   Does([] { PressButton(ButtonMoveRight); })},
    {{"+forward"},      Reach::Match,  Alive,   Does([] { PressButton(ButtonMoveForward); })},
    {{"+back"},         Reach::Match,  Alive,   Does([] { PressButton(ButtonMoveBack); })},
    {{"+left"},         Reach::Match,  nullptr, Does([] { Local().yawRate = -5.0f; }),
     "   +Left (+Right, +Up, +Down) - rotate;"},
    {{"+right"},        Reach::Match,  nullptr, Does([] { Local().yawRate = 5.0f; })},
    {{"+up"},           Reach::Match,  nullptr, Does([] { Local().pitchRate = 5.0f; })},
    {{"+down"},         Reach::Match,  nullptr, Does([] { Local().pitchRate = -5.0f; })},
    {{"-moveleft"},     Reach::Match,  Alive,   Does([] { Local().moveLeft = false; })},
    {{"-moveright"},    Reach::Match,  Alive,   Does([] { Local().moveRight = false; })},
    {{"-forward"},      Reach::Match,  Alive,   Does([] { Local().moveForward = false; })},
    {{"-back"},         Reach::Match,  Alive,   Does([] { Local().moveBack = false; })},
    {{"-up", "-down"},  Reach::Match,  nullptr, Does([] { Local().pitchRate = 0; })},
    {{"-left", "-right"}, Reach::Match, nullptr, Does([] { Local().yawRate = 0; })},
    {{"kill"},          Reach::Match,  nullptr, Does([] { RunLocalAction(LocalAction::Kill); })},
    {{"jump"},          Reach::Match,  CanJump, Does([] { RunLocalAction(LocalAction::Jump); })},
    // Dead, fire respawns instead.
    {{"+attack"},       Reach::Match,  Dead,    Does([] { RunLocalAction(LocalAction::Respawn); }), "   +Attack - fire;"},
    {{"+attack"},       Reach::Match,  nullptr, Does([] { PressButton(ButtonAttack); })},
    {{"-attack"},       Reach::Match,  nullptr, Does([] { Local().attack = false; })},
};

}  // namespace

// Connects the hooks and adds the tables. The order of the AddCommands and AddNetCommands calls
// matters to help, which lists PlayCommands after the network's commands.
void AddGameCommands()
{
    AddConsoleCommands();
    // The function itself is stored, not its present answer, so the interpreter learns whether a
    // demo plays at the moment it asks.
    CommandHost.demoPlays = DemoPlaying;
    CommandHost.lineStarts = RenewExecBudget;
    ListSettingChange = ListCommand;
    AddInterpreterCommands();
    AddSessionCommands();
    // Set before the settings are added, so the hook is in place by the time they exist.
    ApplyFov = ApplyProjection;
    AddGameSettings();
    AddCommands(FileAndDemoCommands);
    AddNetCommands();
    AddCommands(PlayCommands);
}
