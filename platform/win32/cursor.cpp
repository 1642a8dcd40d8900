// The cursor in screen coordinates: Windows keeps it, and moves it where it is set.
#include "internal.h"

namespace plat {

void GetCursorPos(int& x, int& y)
{
    POINT point = {};
    ::GetCursorPos(&point);
    x = point.x;
    y = point.y;
}

void SetCursorPos(int x, int y)
{
    ::SetCursorPos(x, y);
}

}  // namespace plat
