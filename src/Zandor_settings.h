// The player's settings the game keeps (field of view, mouse sensitivity, walk speeds; the
// name is the local player's slot's) and their rows of the settings table. They need no
// window: a program with none (the demo fuzz target) reads demos against the same table.
#pragma once
#include <cstdint>

#include "Zandor_plr.h"

struct GameSettings_t {
    int32_t fov = 90;
    float sensitivity = 7.0f;
    float cl_forwardspeed = DefaultForwardSpeed;
    float cl_sidespeed = DefaultSideSpeed;
};

extern GameSettings_t GameSettings;
// What a new field of view does to the picture: the game sets its projection here; nothing
// where there is no window.
extern void (*ApplyFov)(int fov);

// Adds the settings' rows to the table (once).
void AddGameSettings();
