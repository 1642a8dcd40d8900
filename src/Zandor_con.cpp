// The console window and its text buffer, and the command interpreter.
#include "Zandor_con.h"

#include <algorithm>

#include "Zandor_gl.h"
#include "Zandor_input.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "forms.h"

// ---- Console buffer and window ---------------------------------------------------

ConsoleBuffer_t ConsoleBuffer;
std::string ConsoleSeparator;
std::string EditLine;
bool RefreshBusy = false;
TfrmCon* frmCon = nullptr;

const char* const CreditLine = "Made by the Quorvel 3D project <quorvel@example.org>";
const char* const ContactLine = "E-mail: quorvel@example.org";
const char* const HomeSiteLine = "Home site: https://quorvel.example.org/";

namespace {

constexpr uint32_t ConsoleTextColour = 0xFFFFFF;
constexpr uint32_t ConsoleBackColour = 0x000000;
constexpr int KeyBackspace = 8;
constexpr int KeyEnter = 13;
constexpr int KeyEscape = 27;
const std::string PromptMark = "NEW>";

// The tilde, the grave accent and the Cyrillic yo of either case: the console key on
// the keyboards the game knows.
bool HidesConsole(unsigned char character)
{
    return character == '~' || character == 0x60 || character == 0xA8 || character == 0xB8;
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
        events.keyDown = [this](int key) { FormKeyDown(key); };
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

// The prompt goes into the buffer like any printed text, so that it wraps and scrolls
// with the rest, and is taken off again once the rows are drawn.
void TfrmCon::Refresh()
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

void TfrmCon::FormKeyDown(int key)
{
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
        Hide();
        break;
    }
    Refresh();
}

void TfrmCon::FormKeyPress(unsigned char character)
{
    if (HidesConsole(character))
        Hide();
    else if (character >= 32)
        EditLine += static_cast<char>(character);
    Refresh();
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
    if (window)
        plat::FormShow(window);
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

void ExecuteCommandLine(std::string_view, bool) {}
