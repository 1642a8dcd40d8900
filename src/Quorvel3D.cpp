// Program entry: the application, its title, the main window, the message loop, and the
// shut-down. Whatever goes wrong on the way ends in the shut-down too, so the display
// mode is always given back.
#include <cstdio>
#include <exception>
#include <string>

#include "Zandor_con.h"
#include "Zandor_main.h"
#include "application.h"

namespace {

// An error that reached the top: into the console as well, where the start-up lines
// are, then the standard exception display, which waits until it is closed.
void ReportFatal(const std::string& message)
{
    if (frmCon)
        ConsolePrint(message, true);
    plat::AppShowException(message);
}

// Start-up, the message loop and shut-down; the exit status.
int RunGame()
{
    plat::AppSetTitle("Quorvel 3D");
    frmMain = new TfrmMain;
    frmMain->FormCreate();
    if (!plat::AppTerminated())
        frmMain->Show();
    plat::AppRun();
    frmMain->FormDestroy();
    return frmMain->StartedUp() ? 0 : 1;
}

}  // namespace

int main()
{
    std::string reason;
    if (!plat::AppInitialize(reason)) {
        std::fprintf(stderr, "Quorvel 3D cannot start: %s\n", reason.c_str());
        return 1;
    }
    plat::AppSetSuddenEndSave(KeepPlayersFiles);
    int status = 1;
    try {
        status = RunGame();
    } catch (const std::exception& error) {
        ReportFatal(error.what());
    } catch (...) {
        ReportFatal("");
    }
    delete frmMain;
    frmMain = nullptr;
    delete frmCon;
    frmCon = nullptr;
    plat::AppFinalize();
    return status;
}
