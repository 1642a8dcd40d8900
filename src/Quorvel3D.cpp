// Program entry: the application, its title, the main window, the message loop.
#include "Zandor_main.h"
#include "application.h"

int main()
{
    return 0;
}
