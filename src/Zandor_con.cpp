// The console window and its text buffer.
#include "Zandor_con.h"

#include <algorithm>
#include <utility>

#include "Zandor_input.h"
#include "forms.h"

ConsoleBuffer_t ConsoleBuffer;
std::string EditLine;
bool RefreshBusy = false;
TfrmCon* frmCon = nullptr;

namespace {

constexpr uint32_t ConsoleTextColour = 0xFFFFFF;
constexpr uint32_t ConsoleBackColour = 0x000000;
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
    return character == '~' || character == 0x60 || character == 0xA8 || character == 0xB8;
}

// Within quotes the console key types its character, so that bind can name that key: "`".
bool InQuotes(const std::string& line)
{
    return std::count(line.begin(), line.end(), '"') % 2 == 1;
}

// Rows a printed text takes: one per 60 characters, and one for an empty text.
int32_t RowsOf(const std::string& text)
{
    return text.empty() ? 1 : static_cast<int32_t>((text.size() + ConsoleColumns - 1) / ConsoleColumns);
}

}  // namespace

void ConsoleAddLine(const std::string& text)
{
    if (ConsoleBuffer.count < ConsoleRows) {
        ConsoleBuffer.lines[ConsoleBuffer.count++] = text;
        return;
    }
    std::move(ConsoleBuffer.lines + 1, ConsoleBuffer.lines + ConsoleRows, ConsoleBuffer.lines);
    ConsoleBuffer.lines[ConsoleRows - 1] = text;
}

void ConsolePrint(const std::string& text, bool refresh)
{
    size_t start = 0;
    while (text.size() - start > ConsoleColumns) {
        ConsoleAddLine(text.substr(start, ConsoleColumns));
        start += ConsoleColumns;
    }
    ConsoleAddLine(text.substr(start));
    if (refresh && frmCon)
        frmCon->Refresh();
}

bool ConsoleRewriteNewest(const std::string& before, const std::string& text)
{
    if (ConsoleBuffer.count == 0 || ConsoleBuffer.lines[ConsoleBuffer.count - 1] != before ||
        text.size() > ConsoleColumns)
        return false;
    ConsoleBuffer.lines[ConsoleBuffer.count - 1] = text;
    if (frmCon)
        frmCon->Refresh();
    return true;
}

TfrmCon::TfrmCon() : TfrmCon(true) {}

TfrmCon::TfrmCon(bool withWindow)
{
    if (withWindow) {
        plat::FormDesc desc;
        desc.caption = "Quorvel 1.0 Console";
        desc.left = 192;
        desc.top = 107;
        desc.clientWidth = ConsoleColumns * plat::CanvasTextWidth("A");
        desc.clientHeight = ConsoleRows * plat::CanvasTextHeight("A");
        desc.border = plat::FormBorder::Dialog;
        desc.stayOnTop = true;
        plat::FormEvents events;
        events.keyDown = [this](int key, bool repeat) { FormKeyDown(key, repeat); };
        events.keyUp = [this](int key) { FormKeyUp(key); };
        events.keyPress = [this](unsigned char character) { FormKeyPress(character); };
        events.deactivate = [this] { FormDeactivate(); };
        events.close = [this] { Hide(); };
        window = plat::CreateForm(desc, std::move(events));
    }
    ConsoleBuffer.count = 0;
    ConsoleSeparator.assign(ConsoleColumns, '=');
    ConsolePrint(ConsoleSeparator, false);
    ConsolePrint("Quorvel 3D", false);
    ConsolePrint(CreditLine, false);
    ConsolePrint(HomeSiteLine, false);
    ConsolePrint(ConsoleSeparator, false);
    EditLine.clear();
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
    if (batched_)
        refreshWanted_ = true;
    else
        Redraw();
}

void TfrmCon::EndBatch()
{
    batched_ = true;
    if (refreshWanted_) {
        refreshWanted_ = false;
        Redraw();
    }
}

// The prompt goes into the buffer like any printed text, so that it wraps and scrolls
// with the rest, and is taken off again once the rows are drawn.
void TfrmCon::Redraw()
{
    if (RefreshBusy)
        return;
    RefreshBusy = true;
    if (window)
        plat::CanvasFill(window, ConsoleBackColour);
    const std::string prompt = PromptMark + EditLine + "_";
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
    if (window && frmCon)
        plat::FormRepaint(window);
    RefreshBusy = false;
}

// A key that went down in the game window is not the console's: its repeats, and the
// character each brings, are dropped. The keys that hide the console do so when they come
// up: released while the console still has the keyboard, they never reach the game.
void TfrmCon::FormKeyDown(int key, bool repeat)
{
    swallowCharacter_ = !ClaimKey(key, KeyOwner::Console, repeat);
    if (swallowCharacter_)
        return;
    lastKeyDown_ = key;
    switch (key) {
    case KeyEnter: {
        const std::string line = EditLine;
        ConsolePrint(line, false);
        ExecuteCommandLine(line, true);
        EditLine.clear();
        break;
    }
    case KeyBackspace:
        if (!EditLine.empty())
            EditLine.pop_back();
        break;
    case KeyEscape:
        hideOnRelease_ = key;
        break;
    case KeyV:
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

void PasteIntoEditLine(std::string_view text)
{
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    for (char c : line) {
        if (EditLine.size() >= EditLineLimit)
            break;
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

namespace {

const Command_t ConsoleCommands[] = {
    {{"console"}, Reach::Player, nullptr,
     [](const Words&) {
         if (frmCon)
             frmCon->Show();
         return CommandResult::Done;
     },
     "   Console - show console;"},
};

}  // namespace

void AddConsoleCommands()
{
    CommandHost.print = ConsolePrint;
    CommandHost.clear = [] { ConsoleBuffer.count = 0; };
    AddCommands(ConsoleCommands);
}
