// The console window with its 32-line text buffer and prompt, and the command interpreter
// that runs typed lines and bound commands.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Zandor_words.h"

namespace plat {
struct Form;
}

constexpr int ConsoleColumns = 60;
constexpr int ConsoleRows = 32;
// Typing and pasting stop there.
constexpr size_t EditLineLimit = 100000;

struct ConsoleBuffer_t {
    std::string lines[ConsoleRows];  // lines[0] is the oldest, lines[count - 1] the newest
    int32_t count = 0;
};

extern ConsoleBuffer_t ConsoleBuffer;
extern std::string ConsoleSeparator;  // 60 "="
extern std::string EditLine;
extern bool RefreshBusy;

// While a file of commands runs, what its commands print is held back and only counted,
// and nothing is drawn.
struct ConsoleHold_t {
    bool active = false;
    int32_t held = 0;
};
extern ConsoleHold_t ConsoleHold;

class TfrmCon {
public:
    TfrmCon();   // the hidden window, the banner printed into the buffer
    // Without a window the console keeps its buffer and prompt rules and draws nothing.
    explicit TfrmCon(bool withWindow);
    ~TfrmCon();
    TfrmCon(const TfrmCon&) = delete;
    TfrmCon& operator=(const TfrmCon&) = delete;
    // Redraws at once until the frame loop first calls EndBatch; from then on once a frame.
    void Refresh();
    // The events since the last frame are handled: one redraw for all of them.
    void EndBatch();
    void FormKeyDown(int key, bool repeat = false);
    void FormKeyUp(int key);
    void FormKeyPress(unsigned char character);
    void FormDeactivate();
    // From the binding of a key held in the game window, the console shows when that key
    // comes up: the keyboard moves only once the key is released.
    void Show();
    void GameKeyReleased(int key);
    void Hide();
    void ShowModal();  // returns once the console is hidden or closed
    void MoveTo(int left, int top);
    void Repaint();
    bool Visible() const;
    plat::Form* window = nullptr;
private:
    void Redraw();
    void HideOnReleaseOf(int key);
    bool batched_ = false;
    bool refreshWanted_ = false;
    bool swallowCharacter_ = false;  // the character of a key the console does not own
    int lastKeyDown_ = 0;
    int hideOnRelease_ = 0;  // the key that hides the console when it comes up
    int showOnRelease_ = -1;  // the game key that shows it when it comes up
};
extern TfrmCon* frmCon;

void ConsoleAddLine(const std::string& text);
void ConsolePrint(const std::string& text, bool refresh);
// A line of at most ConsoleColumns that changes in place, such as a progress line: the newest
// line becomes `text` when it reads `before`. False, and nothing changed, otherwise.
bool ConsoleRewriteNewest(const std::string& before, const std::string& text);
// Appends the text's first line to EditLine, up to EditLineLimit; control characters drop out.
void PasteIntoEditLine(std::string_view text);

// While a demo plays, the commands that act on the match are refused with one line.
void ExecuteCommandLine(std::string_view text, bool reportUnknown);
void ExecuteCommand(std::string_view text, bool reportUnknown);
// The commands a demo's step lists, acting on the demo's match.
void ReplayCommandLine(std::string_view text);
void SetNumericSetting(const std::string& name, const std::string& text, int lowest, float& setting, int highest);

// The banner's and the about block's credit lines.
extern const char* const CreditLine;
extern const char* const ContactLine;
extern const char* const HomeSiteLine;
