// The console window and its text buffer, and the command interpreter.
#include "Zandor_con.h"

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

void ConsoleAddLine(const std::string&) {}
void ConsolePrint(const std::string&, bool) {}

// ---- Command interpreter ---------------------------------------------------------

void ExecuteCommandLine(std::string_view, bool) {}
