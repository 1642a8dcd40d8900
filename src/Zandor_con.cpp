// The console window and its text buffer, and the command interpreter.
#include "Zandor_con.h"

#include <algorithm>
#include <utility>

#include "Zandor_cfg.h"
#include "Zandor_demo.h"
#include "Zandor_rec.h"
#include "Zandor_gl.h"
#include "Zandor_input.h"
#include "Zandor_netcmd.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "Zandor_step.h"
#include "forms.h"

// ---- Console buffer and window ---------------------------------------------------

ConsoleBuffer_t ConsoleBuffer;
// Empty until a TfrmCon is constructed, which fills it with ConsoleColumns "=" signs. Help and
// about frame their text with it, so their frames depend on that having happened.
std::string ConsoleSeparator;
// What the player has typed so far, without the prompt mark or the cursor. Typing and pasting both
// stop adding once it holds EditLineLimit characters.
std::string EditLine;
// True while Redraw has the prompt's rows in the buffer. A redraw asked for in that time is
// dropped, or a second prompt would be printed on top of the first.
bool RefreshBusy = false;
// While active, ConsolePrint only counts its calls and Redraw does nothing.
ConsoleHold_t ConsoleHold;
// May be null. The code here tests it before each use, so printing works without a console object
// and just fills the buffer.
TfrmCon* frmCon = nullptr;

const char* const CreditLine = "Made by the Quorvel 3D project <quorvel@example.org>";
const char* const ContactLine = "E-mail: quorvel@example.org";
const char* const HomeSiteLine = "Home site: https://quorvel.example.org/";

namespace {

constexpr uint32_t ConsoleTextColour = 0xFFFFFF;
constexpr uint32_t ConsoleBackColour = 0x000000;
// Codes of keys, not of characters: 86 is the V key with or without Shift, while the "v" it types
// comes separately through FormKeyPress.
constexpr int KeyBackspace = 8;
constexpr int KeyEnter = 13;
constexpr int KeyEscape = 27;
constexpr int KeyShift = 16;
constexpr int KeyControl = 17;
constexpr int KeyInsert = 45;
constexpr int KeyV = 86;
const std::string PromptMark = "NEW>";

// The tilde, the grave accent and the Cyrillic yo of either case: the console key on
// the keyboards the game knows.
bool HidesConsole(unsigned char character)
{
    // Compares the character typed, not the key, so the layout decides which key it is. 0xA8 and
    // 0xB8 are the two cases of yo in Windows-1251.
    return character == '~' || character == 0x60 || character == 0xA8 || character == 0xB8;
}

// Within quotes the console key types its character, so that bind can name that key: "`".
bool InQuotes(const std::string& line)
{
    // An odd number of quotes means the last one is still open. After bind " the count is 1 and
    // the grave accent is typed; once the closing quote is there the count is 2 and the same key
    // hides the console again.
    return std::count(line.begin(), line.end(), '"') % 2 == 1;
}

// Rows a printed text takes: one per 60 characters, and one for an empty text.
int32_t RowsOf(const std::string& text)
{
    // Rounds up, and has to agree with how ConsolePrint cuts a text, because Redraw takes off as
    // many rows as this says. With 60 columns, 60 characters give 119 / 60 = 1 row and 61 give 120
    // / 60 = 2.
    return text.empty() ? 1 : static_cast<int32_t>((text.size() + ConsoleColumns - 1) / ConsoleColumns);
}

}  // namespace

// Stores one row as it is, without wrapping or drawing. Once the buffer is full, count stays at
// ConsoleRows and each new row pushes the oldest one out.
void ConsoleAddLine(const std::string& text)
{
    if (ConsoleBuffer.count < ConsoleRows) {
        ConsoleBuffer.lines[ConsoleBuffer.count++] = text;
        return;
    }
    // Shifts every row up by one, which leaves the last place free for the new text.
    std::move(ConsoleBuffer.lines + 1, ConsoleBuffer.lines + ConsoleRows, ConsoleBuffer.lines);
    ConsoleBuffer.lines[ConsoleRows - 1] = text;
}

// Cuts the text into rows of ConsoleColumns characters, wherever that falls in a word. Pass
// refresh only with the last text of a block, so that the block is drawn once.
void ConsolePrint(const std::string& text, bool refresh)
{
    if (ConsoleHold.active) {
        // Counts calls, not rows: a held text that would have wrapped onto three rows adds one.
        // The text itself is not kept.
        ++ConsoleHold.held;
        return;
    }
    size_t start = 0;
    // The comparison is strict, so a text of exactly ConsoleColumns characters stays one row with
    // no empty row after it, and an empty text still adds its one row below.
    while (text.size() - start > ConsoleColumns) {
        ConsoleAddLine(text.substr(start, ConsoleColumns));
        start += ConsoleColumns;
    }
    ConsoleAddLine(text.substr(start));
    if (refresh && frmCon)
        frmCon->Refresh();
}

// Changes the last printed row in place, for a line that is updated rather than repeated. It
// returns false and leaves the buffer alone when output is held, when something else was printed
// since, or when the new text would need more than one row. The prompt is no obstacle, since
// Redraw takes it off again after drawing.
bool ConsoleRewriteNewest(const std::string& before, const std::string& text)
{
    if (ConsoleHold.active || ConsoleBuffer.count == 0 || ConsoleBuffer.lines[ConsoleBuffer.count - 1] != before ||
        text.size() > ConsoleColumns)
        return false;
    ConsoleBuffer.lines[ConsoleBuffer.count - 1] = text;
    if (frmCon)
        frmCon->Refresh();
    return true;
}

TfrmCon::TfrmCon() : TfrmCon(true) {}

// Without a window the buffer, the banner and the edit line work just the same; the methods that
// reach the platform's form test window first.
TfrmCon::TfrmCon(bool withWindow)
{
    if (withWindow) {
        plat::FormDesc desc;
        desc.caption = "Quorvel 1.0 Console";
        desc.left = 192;
        desc.top = 107;
        // The size comes from the width of a single letter, so rows of 60 characters fit as long
        // as the canvas font gives every character the same width.
        desc.clientWidth = ConsoleColumns * plat::CanvasTextWidth("A");
        desc.clientHeight = ConsoleRows * plat::CanvasTextHeight("A");
        desc.border = plat::FormBorder::Dialog;
        desc.stayOnTop = true;
        plat::FormEvents events;
        // The handlers keep this object's address, so it must stay where it is for as long as the
        // form exists. The destructor destroys the form.
        events.keyDown = [this](int key, bool repeat) { FormKeyDown(key, repeat); };
        events.keyUp = [this](int key) { FormKeyUp(key); };
        events.keyPress = [this](unsigned char character) { FormKeyPress(character); };
        events.deactivate = [this] { FormDeactivate(); };
        events.close = [this] { Hide(); };
        window = plat::CreateForm(desc, std::move(events));
    }
    ConsoleBuffer.count = 0;
    // Has to come before the banner, whose first and last rows print it.
    ConsoleSeparator.assign(ConsoleColumns, '=');
    ConsolePrint(ConsoleSeparator, false);
    ConsolePrint("Quorvel 3D", false);
    ConsolePrint(CreditLine, false);
    ConsolePrint(HomeSiteLine, false);
    ConsolePrint(ConsoleSeparator, false);
    EditLine.clear();
    // The banner's rows were printed without a refresh; this one call draws them together with the
    // empty prompt.
    Refresh();
}

TfrmCon::~TfrmCon()
{
    if (window)
        plat::DestroyForm(window);
}

// A paste or a fast typist brings many events between two frames; a redraw for each would
// stall the game.
void TfrmCon::Refresh()
{
    // Until EndBatch is called for the first time each request draws at once. Afterwards requests
    // only leave a mark, and however many come, the next EndBatch draws once.
    if (batched_)
        refreshWanted_ = true;
    else
        Redraw();
}

void TfrmCon::EndBatch()
{
    // Turns batching on for good: nothing here sets it back.
    batched_ = true;
    if (refreshWanted_) {
        // Cleared before drawing, so that a request made during Redraw is kept for the next batch
        // rather than wiped out.
        refreshWanted_ = false;
        Redraw();
    }
}

// The prompt goes into the buffer like any printed text, so that it wraps and scrolls
// with the rest, and is taken off again once the rows are drawn.
void TfrmCon::Redraw()
{
    // The hold has to be tested here as well as in ConsolePrint. With output held the prompt would
    // not reach the buffer, yet the loop below would still take its rows off, deleting printed
    // lines instead.
    if (RefreshBusy || ConsoleHold.active)
        return;
    RefreshBusy = true;
    if (window)
        plat::CanvasFill(window, ConsoleBackColour);
    // The mark and the cursor count towards the width: 4 characters, 55 typed ones and "_" fill a
    // row of 60, and the 56th typed character makes the prompt wrap.
    const std::string prompt = PromptMark + EditLine + "_";
    // On a full buffer this pushes out the oldest rows, as many as the prompt takes. They do not
    // come back when the prompt is removed, so the buffer then has that much room for the next
    // prompt.
    ConsolePrint(prompt, false);
    if (window) {
        const int rowHeight = plat::CanvasTextHeight("A");
        for (int32_t i = 0; i < ConsoleBuffer.count; ++i)
            plat::CanvasTextOut(window, 0, i * rowHeight, ConsoleBuffer.lines[i], ConsoleTextColour, ConsoleBackColour);
    }
    // Exactly the prompt's rows come off, counted from its length: a typed "NEW>" that
    // happens to start a row must not be taken for the prompt's first row.
    for (int32_t rows = RowsOf(prompt); rows > 0 && ConsoleBuffer.count > 0; --rows)
        ConsoleBuffer.lines[--ConsoleBuffer.count].clear();
    // The constructor also ends up here, before its caller can have stored the new object in
    // frmCon, so a first console draws its canvas without asking for a repaint.
    if (window && frmCon)
        plat::FormRepaint(window);
    RefreshBusy = false;
}

// A key that went down in the game window is not the console's: its repeats, and the
// character each brings, are dropped. The keys that hide the console do so when they come
// up: released while the console still has the keyboard, they never reach the game.
void TfrmCon::FormKeyDown(int key, bool repeat)
{
    // Decided afresh for each key that goes down, so a mark left by a key that brings no character
    // does not swallow the character of the next key.
    swallowCharacter_ = !ClaimKey(key, KeyOwner::Console, repeat);
    if (swallowCharacter_)
        return;
    lastKeyDown_ = key;
    switch (key) {
    case KeyEnter: {
        // A copy, because the commands run below may change EditLine.
        const std::string line = EditLine;
        ConsolePrint(line, false);
        ExecuteCommandLine(line, true);
        // Cleared only after the line has run, so anything a command did to EditLine goes too. The
        // Refresh at the end then shows an empty prompt.
        EditLine.clear();
        break;
    }
    case KeyBackspace:
        if (!EditLine.empty())
            EditLine.pop_back();
        break;
    case KeyEscape:
        // Only remembers the key; FormKeyUp does the hiding.
        hideOnRelease_ = key;
        break;
    case KeyV:
        // Control must be held by the console itself: one that belongs to the game window does not
        // turn V into a paste.
        if (KeyHeldBy(KeyControl, KeyOwner::Console))
            PasteIntoEditLine(plat::ClipboardText());
        break;
    case KeyInsert:
        if (KeyHeldBy(KeyShift, KeyOwner::Console))
            PasteIntoEditLine(plat::ClipboardText());
        break;
    }
    Refresh();
}

void TfrmCon::FormKeyUp(int key)
{
    ReleaseKey(key, KeyOwner::Console);
    // Only the latest key is forgotten. If A goes down, then B, and A comes up, B is still
    // remembered as the key that the next character belongs to.
    if (key == lastKeyDown_)
        lastKeyDown_ = 0;
    if (key == hideOnRelease_) {
        hideOnRelease_ = 0;
        Hide();
    }
}

void TfrmCon::FormKeyPress(unsigned char character)
{
    if (std::exchange(swallowCharacter_, false))
        return;
    // The console key's character is not added to the line. Control characters, such as those of
    // Enter and Backspace, fall below 32 and are left out by the next test.
    if (HidesConsole(character) && !InQuotes(EditLine))
        HideOnReleaseOf(lastKeyDown_);
    else if (character >= 32 && EditLine.size() < EditLineLimit)
        EditLine += static_cast<char>(character);
    Refresh();
}

// A character without a key of its own (typed through an input method) hides at once.
void TfrmCon::HideOnReleaseOf(int key)
{
    if (key == 0)
        Hide();
    hideOnRelease_ = key;
}

// Takes the clipboard's first line only, so pasted text cannot run a command by itself: Enter is
// still needed. Tabs and other control characters are skipped, and what goes beyond EditLineLimit
// is cut off. A tilde or grave accent is pasted as text and does not hide the console.
void PasteIntoEditLine(std::string_view text)
{
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    for (char c : line) {
        if (EditLine.size() >= EditLineLimit)
            break;
        // Without the cast, letters from 0x80 up would be negative where char is signed, and would
        // be dropped as control characters.
        if (static_cast<unsigned char>(c) >= 32)
            EditLine += c;
    }
}

// The events of a hide and the show after it can arrive together: a deactivation that a
// later activation has already undone leaves the console open.
void TfrmCon::FormDeactivate()
{
    if (!window || !plat::FormFocused(window))
        Hide();
}

// Asked for while a game key is going down, for example by a key bound to "console", the window
// waits until GameKeyReleased reports that key up. Otherwise it opens at once.
void TfrmCon::Show()
{
    if (KeyBeingPressed >= 0)
        showOnRelease_ = KeyBeingPressed;
    else if (window)
        plat::FormShow(window);
}

void TfrmCon::GameKeyReleased(int key)
{
    if (showOnRelease_ < 0 || key != showOnRelease_)
        return;
    // Reset before Show, which may set it again: if another key is being pressed by then, the wait
    // moves on to that key.
    showOnRelease_ = -1;
    Show();
}

void TfrmCon::Hide()
{
    if (window)
        plat::FormHide(window);
}

void TfrmCon::ShowModal()
{
    if (window)
        plat::FormShowModal(window);
}

void TfrmCon::MoveTo(int left, int top)
{
    if (window)
        plat::FormSetPosition(window, left, top);
}

void TfrmCon::Repaint()
{
    if (window)
        plat::FormRepaint(window);
}

bool TfrmCon::Visible() const
{
    return window && plat::FormVisible(window);
}

// ---- Command interpreter ---------------------------------------------------------
//
// A line holds commands separated by ";", a command is a word and up to four arguments.
// Every command acts on the local player, GameSettings, PlayerNames, the bindings, the
// console or the projection; the interpreter itself keeps nothing between commands.

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>

#include "application.h"

namespace {

// Windows-1252 letters whose two cases do not lie 0x20 apart.
constexpr std::pair<unsigned char, unsigned char> AnsiCasePairs[] = {
    {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF},
};

// Adds 0x20 to A-Z and to the accented capitals 0xC0 to 0xDE; 0xD7 lies among them but is the
// multiplication sign. The few other pairs come from the table, such as 0x8A to 0x9A, and any
// other byte stays as it is.
unsigned char AnsiLowerChar(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    for (const auto& [upper, lower] : AnsiCasePairs)
        if (c == upper)
            return lower;
    return c;
}

// The reverse mapping, leaving out the division sign 0xF7. The sharp s, 0xDF, has no capital in
// Windows-1252 and is returned unchanged.
unsigned char AnsiUpperChar(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 0x20;
    for (const auto& [upper, lower] : AnsiCasePairs)
        if (c == lower)
            return upper;
    return c;
}

// Works byte by byte, so the length is kept and the text must be in a one-byte encoding. In UTF-8
// text, lowering would turn a lead byte 0xC3 into 0xE3 and break the character.
std::string MapBytes(std::string_view text, unsigned char (*map)(unsigned char))
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(map(static_cast<unsigned char>(c)));
    return result;
}

// The value of a text of digits; anything beyond a 32-bit integer gives INT32_MAX + 1,
// which every range rejects.
int64_t DigitsValue(std::string_view digits)
{
    // 2147483648. Stopping as soon as the value reaches it also keeps the sum far inside 64 bits,
    // however many digits follow. The text must hold digits only, and an empty one gives 0, so
    // callers test for both first.
    constexpr int64_t TooLarge = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value >= TooLarge)
            return TooLarge;
    }
    return value;
}

// Asks for a redraw with the last line only, so a block appears in one go.
void PrintLines(std::initializer_list<std::string> lines)
{
    size_t left = lines.size();
    for (const std::string& line : lines)
        ConsolePrint(line, --left == 0);
}

void PrintHelp()
{
    // Empties the console first. The old strings stay in their places beyond count until new rows
    // overwrite them. The text below is not built from CommandTable, so a new command needs its
    // help line added by hand.
    ConsoleBuffer.count = 0;
    PrintLines({
        ConsoleSeparator,
        " Quorvel 3D commands:",
        "",
        "   Console - show console;",
        "   About - show informations about us;",
        "   Help - show help;",
        "   Fov [value] - set field of view;",
        "   Sensitivity [value] - set sensitivity;",
        "   Name [string] - change own name;",
        "   cl_forwardspeed [value] - set run speed;",
        "   cl_sidespeed [value] - set strafe speed;",
        "   Bind [key] [command] - assign command to key;",
        "   Exec [file] - run commands from a file;",
        "   WriteConfig - save settings and bindings;",
        "   Record [name] - record a demo (Stop ends it);",
        "   PlayDemo [name] - play a demo back;",
        "   TimeDemo [name] - play a demo at full speed, time it;",
        "   Connect [host[:port]] - join a network game;",
        "   Disconnect (Reconnect) - leave it (join it again);",
        "   Say [text] - send a chat line;",
        "   Status - ping, loss and bandwidth of the network game;",
        "   net_fakelag [ms] (net_fakejitter [ms]) - delay packets;",
        "   net_fakeloss [percent] - lose own packets;",
        "   Exit (or Quit) - exit from game;",
        "   +MoveLeft (+MoveRight, +Forward, +Back) - move;",
        "   +Left (+Right, +Up, +Down) - rotate;",
        "   +Attack - fire;",
        "",
        " End.",
        ConsoleSeparator,
    });
}

void PrintAbout()
{
    ConsoleBuffer.count = 0;
    PrintLines({
        ConsoleSeparator,
        " About Quorvel 3D",
        "",
        std::string("   ") + CreditLine + ";",
        "   DXLibrary: Nuke_DX.lib;",
        "   GLLibrary: Standard opengl32.dll;",
        "",
        std::string("   ") + ContactLine + ";",
        std::string("   ") + HomeSiteLine,
        "",
        " End.",
        ConsoleSeparator,
    });
}

// Shows the value when the argument is missing or is not plain digits, so "fov -5" and "fov 90.5"
// change nothing. Both limits, 10 and 120, are accepted.
void Fov(const std::string& text)
{
    if (text.empty() || !IsDigits(text)) {
        ConsolePrint("FOV=" + std::to_string(GameSettings.fov), true);
        return;
    }
    const int64_t value = DigitsValue(text);
    if (value < 10 || value > 120) {
        ConsolePrint("Must be between [10; 120]", true);
        return;
    }
    GameSettings.fov = static_cast<int32_t>(value);
    // The stored setting alone does not alter the picture; this puts it into effect at once.
    ApplyProjection(GameSettings.fov);
}

// With a command it binds, with only a key it shows that key's binding, and with nothing it shows
// the usage.
void Bind(const Words& w)
{
    if (!w[2].empty()) {
        // The five words of a line leave a bound command two arguments: "bind x say a b c" binds
        // "say a b". Unused words leave spaces at the end, which SplitWords skips when the binding
        // runs. A ";" cannot get this far, as the line was cut there before.
        BindKey(w[1], w[2] + " " + w[3] + " " + w[4]);
    } else if (!w[1].empty()) {
        const int key = FindKey(w[1]);
        if (key == -1)
            ConsolePrint("Unknown key " + w[1], true);
        else
            ConsolePrint(BindingTable[key].name + "=" + BindingTable[key].command, true);
    } else {
        ConsolePrint("BIND [KEY] [ACTION]", true);
    }
}

void Name(const std::string& name)
{
    if (name.empty()) {
        ConsolePrint("NAME [YOUR NAME]", true);
        return;
    }
    // Only the first argument arrives here, so "name Big Cat" gives "Big".
    PlayerNames[LocalPlayer] = name;
    // The step's record takes the change as command text, which ReplayCommandLine can run through
    // this same table.
    ListCommand("name " + name);
}

// The local player walks at its settings' speeds: a change goes to its slot and joins the
// step's record.
void SetSpeed(const std::string& name, const std::string& text, float& setting, float PlayerSlot::*speed)
{
    // Kept to tell a real change from a refused value, a mere query or the same number typed
    // again, none of which is listed. The text listed is a whole number, because SetNumericSetting
    // would take one with a decimal point as a query.
    const float before = setting;
    SetNumericSetting(name, text, LowestWalkSpeed, setting, HighestWalkSpeed);
    Players[LocalPlayer].*speed = setting;
    if (setting != before)
        ListCommand(name + " " + std::to_string(Trunc(setting)));
}

// Returns a reference, so the table's actions write straight into the player's slot. LocalPlayer
// is looked up on every call.
PlayerSlot& Local()
{
    return Players[LocalPlayer];
}

// Conditions for the table's rows, asked at the moment a command runs. Dead asks MayRespawn, which
// is a question of its own and not simply the opposite of Alive.
bool Alive() { return MayMove(Local()); }
bool Dead() { return MayRespawn(Local()); }
bool CanJump() { return MayJump(Local()); }

// While a demo plays, the match is the demo's: what acts on it would change the replay.
enum class Reach { Player, Match };

// The words must be written in lower case, since RunCommand lowers what was typed before it
// compares. A row with one word leaves the second empty.
struct Command_t {
    std::array<std::string_view, 2> words;  // the command word, and another that means the same
    Reach reach;
    bool (*condition)();                    // null: always
    void (*action)(const Words& w);
};

// The order of rows sharing a word matters. "+attack" first tries the row that respawns a dead
// player and falls through to the one that fires; the other way round, the row without a condition
// would win each time. "exec" is Reach::Match, so a player cannot run a file while a demo plays.
const Command_t CommandTable[] = {
    {{"exit", "quit"},      Reach::Player,  nullptr, [](const Words&) { plat::AppTerminate(); }},
    {{"console"},           Reach::Player,  nullptr, [](const Words&) { if (frmCon) frmCon->Show(); }},
    {{"about"},             Reach::Player,  nullptr, [](const Words&) { PrintAbout(); }},
    {{"help"},              Reach::Player,  nullptr, [](const Words&) { PrintHelp(); }},
    {{"fov"},               Reach::Player,  nullptr, [](const Words& w) { Fov(w[1]); }},
    {{"cl_forwardspeed"},   Reach::Match,   nullptr, [](const Words& w) { SetSpeed("cl_forwardspeed", w[1], GameSettings.cl_forwardspeed, &PlayerSlot::forwardSpeed); }},
    {{"cl_sidespeed"},      Reach::Match,   nullptr, [](const Words& w) { SetSpeed("cl_sidespeed", w[1], GameSettings.cl_sidespeed, &PlayerSlot::sideSpeed); }},
    {{"sensitivity"},       Reach::Player,  nullptr, [](const Words& w) { SetNumericSetting("sensitivity", w[1], 1, GameSettings.sensitivity, 25); }},
    {{"+moveleft"},         Reach::Match,   Alive,   [](const Words&) { PressButton(ButtonMoveLeft); }},
    {{"+moveright"},        Reach::Match,   Alive,   [](const Words&) { PressButton(ButtonMoveRight); }},
    {{"+forward"},          Reach::Match,   Alive,   [](const Words&) { PressButton(ButtonMoveForward); }},
    {{"+back"},             Reach::Match,   Alive,   [](const Words&) { PressButton(ButtonMoveBack); }},
    {{"+up"},               Reach::Match,   nullptr, [](const Words&) { Local().pitchRate = 5.0f; }},
    {{"+down"},             Reach::Match,   nullptr, [](const Words&) { Local().pitchRate = -5.0f; }},
    {{"+right"},            Reach::Match,   nullptr, [](const Words&) { Local().yawRate = 5.0f; }},
    {{"+left"},             Reach::Match,   nullptr, [](const Words&) { Local().yawRate = -5.0f; }},
    {{"-moveleft"},         Reach::Match,   Alive,   [](const Words&) { Local().moveLeft = false; }},
    {{"-moveright"},        Reach::Match,   Alive,   [](const Words&) { Local().moveRight = false; }},
    {{"-forward"},          Reach::Match,   Alive,   [](const Words&) { Local().moveForward = false; }},
    {{"-back"},             Reach::Match,   Alive,   [](const Words&) { Local().moveBack = false; }},
    {{"-up", "-down"},      Reach::Match,   nullptr, [](const Words&) { Local().pitchRate = 0; }},
    {{"-left", "-right"},   Reach::Match,   nullptr, [](const Words&) { Local().yawRate = 0; }},
    {{"kill"},              Reach::Match,   nullptr, [](const Words&) { RunLocalAction(LocalAction::Kill); }},
    {{"jump"},              Reach::Match,   CanJump, [](const Words&) { RunLocalAction(LocalAction::Jump); }},
    {{"+attack"},           Reach::Match,   Dead,    [](const Words&) { RunLocalAction(LocalAction::Respawn); }},
    {{"+attack"},           Reach::Match,   nullptr, [](const Words&) { PressButton(ButtonAttack); }},
    {{"-attack"},           Reach::Match,   nullptr, [](const Words&) { Local().attack = false; }},
    {{"bind"},              Reach::Player,  nullptr, [](const Words& w) { Bind(w); }},
    {{"name"},              Reach::Match,   nullptr, [](const Words& w) { Name(w[1]); }},
    {{"exec"},              Reach::Match,   nullptr, [](const Words& w) { ExecFile(w[1]); }},
    {{"writeconfig"},       Reach::Player,  nullptr, [](const Words&) { WriteConfigNow(); }},
    {{"record"},            Reach::Match,   nullptr, [](const Words& w) { RecordDemo(w[1]); }},
    {{"stop"},              Reach::Player,  nullptr, [](const Words&) { StopDemo(); }},
    {{"playdemo"},          Reach::Player,  nullptr, [](const Words& w) { PlayDemo(w[1], DemoPace::Recorded); }},
    {{"timedemo"},          Reach::Player,  nullptr, [](const Words& w) { PlayDemo(w[1], DemoPace::Timed); }},
    {{"connect"},           Reach::Match,   nullptr, [](const Words& w) { ConnectCommand(w); }},
    {{"disconnect"},        Reach::Player,  nullptr, [](const Words&) { DisconnectCommand(); }},
    {{"reconnect"},         Reach::Match,   nullptr, [](const Words&) { ReconnectCommand(); }},
    {{"say"},               Reach::Player,  nullptr, [](const Words& w) { SayCommand(w); }},
    {{"status"},            Reach::Player,  nullptr, [](const Words&) { StatusCommand(); }},
    {{"net_fakelag"},       Reach::Player,  nullptr, [](const Words& w) { FakeLagCommand(w); }},
    {{"net_fakejitter"},    Reach::Player,  nullptr, [](const Words& w) { FakeJitterCommand(w); }},
    {{"net_fakeloss"},      Reach::Player,  nullptr, [](const Words& w) { FakeLossCommand(w); }},
};

// The test for an empty alias matters: a command of spaces only has an empty first word, which
// would otherwise match the unused second word of "console" and open the window.
bool Named(const Command_t& entry, const std::string& word)
{
    return std::any_of(entry.words.begin(), entry.words.end(),
                       [&](std::string_view alias) { return !alias.empty() && alias == word; });
}

// A demo's own commands act on the demo's match; the player's are refused while it plays.
enum class Origin { Player, Demo };

// Takes the first row that has the word and whose condition holds, and runs that one alone. A row
// whose condition fails leaves the word to a later row.
void RunCommand(std::string_view text, bool reportUnknown, Origin origin)
{
    const Words words = SplitWords(text);
    const std::string command = AnsiLower(words[0]);
    for (const Command_t& entry : CommandTable) {
        if (!Named(entry, command))
            continue;
        // Tested before the condition, so the player gets this answer whatever state the demo's
        // player is in. It is printed even when unknown words are not reported.
        if (entry.reach == Reach::Match && origin == Origin::Player && DemoPlaying()) {
            ConsolePrint("Not while a demo plays", true);
            return;
        }
        if (!entry.condition || entry.condition()) {
            entry.action(words);
            return;
        }
    }
    if (reportUnknown)
        ConsolePrint("Unknown command " + words[0], true);
}

}  // namespace

std::string AnsiLower(std::string_view text)
{
    return MapBytes(text, AnsiLowerChar);
}

std::string AnsiUpper(std::string_view text)
{
    return MapBytes(text, AnsiUpperChar);
}

// True for an empty text, which is why callers test for that separately. Signs, spaces and decimal
// points all make it false.
bool IsDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only the space separates words; a tab or a quote is part of one. Runs of spaces count as one,
// words that are missing stay empty, and text after the last place is dropped.
Words SplitWords(std::string_view text)
{
    Words words;
    size_t pos = 0;
    for (std::string& word : words) {
        pos = text.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos)
            break;
        // The last word has no space after it: find then gives npos, and the minimum turns that
        // into the end of the text.
        const size_t end = std::min(text.find(' ', pos), text.size());
        word = text.substr(pos, end - pos);
        pos = end;
    }
    return words;
}

// The pieces are views into the caller's text, which must outlive them. One leading ";" is skipped
// and a trailing one adds nothing, so ";a;" gives just "a", while "a;;b" gives "a", an empty
// command and "b". Quotes do not protect a ";".
std::vector<std::string_view> SplitCommands(std::string_view line)
{
    std::vector<std::string_view> commands;
    if (!line.empty() && line.front() == ';')
        line.remove_prefix(1);
    while (!line.empty()) {
        const size_t cut = line.find(';');
        commands.push_back(line.substr(0, cut));
        // Must leave the loop here: npos + 1 wraps round to 0, so nothing would be removed and the
        // last command would be added without end.
        if (cut == std::string_view::npos)
            break;
        line.remove_prefix(cut + 1);
    }
    return commands;
}

// Shared by the numeric settings: no digits shows the value, a number outside the limits prints
// them, and in both cases the setting stays as it was. The limits themselves are allowed, so
// sensitivity takes 1 and 25.
void SetNumericSetting(const std::string& name, const std::string& text, int lowest, float& setting, int highest)
{
    if (text.empty() || !IsDigits(text)) {
        ConsolePrint(name + "=" + std::to_string(Trunc(setting)), true);
        return;
    }
    const int64_t value = DigitsValue(text);
    if (value < lowest || value > highest) {
        ConsolePrint(AnsiUpper(name) + " Must be between [" + std::to_string(lowest) + "; " +
                         std::to_string(highest) + "]",
                     true);
        return;
    }
    setting = static_cast<float>(value);
}

// Runs a single command: the text is not cut at ";" and the exec budget is not renewed, unlike in
// ExecuteCommandLine.
void ExecuteCommand(std::string_view text, bool reportUnknown)
{
    RunCommand(text, reportUnknown, Origin::Player);
}

void ExecuteCommandLine(std::string_view text, bool reportUnknown)
{
    // A command may rebind the very key whose text is running, or change the edit line:
    // run from a copy.
    const std::string line(text);
    // Once per line, ahead of the loop, so the commands in "exec a;exec b" share one budget.
    RenewExecBudget();  // each typed or bound line may run as many files as start-up
    for (std::string_view command : SplitCommands(line))
        RunCommand(command, reportUnknown, Origin::Player);
}

// Origin::Demo lets the Reach::Match rows through while the demo plays. Unknown words pass in
// silence, and the exec budget is left alone.
void ReplayCommandLine(std::string_view text)
{
    const std::string line(text);
    for (std::string_view command : SplitCommands(line))
        RunCommand(command, false, Origin::Demo);
}
