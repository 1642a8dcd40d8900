/*
 * Ties each game setting to a row of the settings table: the variable it writes, its standard
 * value, its range and the places it is kept in. AddGameSettings hands the rows over, after which
 * a change through the table lands directly in GameSettings or in the local player's name.
 */
#include "Zandor_settings.h"

#include "Zandor_cvar.h"

GameSettings_t GameSettings;
void (*ApplyFov)(int fov) = nullptr;

namespace {

// Built from the struct's own initialisers, so a row's standard value cannot drift from the value
// the setting starts with.
constexpr GameSettings_t Defaults;
constexpr int32_t LowestSpeed = static_cast<int32_t>(LowestWalkSpeed);
constexpr int32_t HighestSpeed = static_cast<int32_t>(HighestWalkSpeed);

// Adding a setting is adding its row here.
const Setting_t GameSettingRows[] = {
    {.name = "fov", .place = &GameSettings.fov, .standard = static_cast<float>(Defaults.fov), .lowest = 10,
     .highest = 120, .places = InFiles, .help = "   Fov [value] - set field of view;", .terse = true,
     .applied = [] {
         // The hook is null until a program sets it, and calling a null pointer is undefined.
         if (ApplyFov)
             ApplyFov(GameSettings.fov);
     }},
    {.name = "sensitivity", .place = &GameSettings.sensitivity, .standard = Defaults.sensitivity, .lowest = 1,
     .highest = 25, .places = InFiles, .help = "   Sensitivity [value] - set sensitivity;"},
    {.name = "name", .place = &PlayerNames[LocalPlayer], .standardWord = DefaultLocalName, .places = InFiles | InSteps,
     .help = "   Name [string] - change own name;", .usage = "NAME [YOUR NAME]"},
    {.name = "cl_forwardspeed", .place = &GameSettings.cl_forwardspeed, .standard = Defaults.cl_forwardspeed,
     .lowest = LowestSpeed, .highest = HighestSpeed, .places = InFiles | InSteps,
     .help = "   cl_forwardspeed [value] - set run speed;", .slot = &PlayerSlot::forwardSpeed},
    {.name = "cl_sidespeed", .place = &GameSettings.cl_sidespeed, .standard = Defaults.cl_sidespeed,
     .lowest = LowestSpeed, .highest = HighestSpeed, .places = InFiles | InSteps,
     .help = "   cl_sidespeed [value] - set strafe speed;", .slot = &PlayerSlot::sideSpeed},
};

}  // namespace

void AddGameSettings()
{
    AddSettings(GameSettingRows);
}
