// Input dispatch: what a key or mouse button of the game runs, through its binding.
#pragma once

// The press and release rules of the binding table entry (keys at their code, mouse at 0 and 1).
// Entries outside the table, such as key codes from 255 up, run nothing.
void PressBinding(int entry);
void ReleaseBinding(int entry);
