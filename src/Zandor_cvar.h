// The settings table: each setting once, with where it is kept, its default, the values its
// command takes and the places it goes besides the console (config.cfg, a step's commands).
// A unit adds its rows with AddSettings; each row becomes a command of the same name, and
// config.cfg, help and demos read the rows.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "Zandor_cmd.h"
#include "Zandor_plr.h"

// A whole number in a field, or a word of text (the player's name).
using SettingPlace = std::variant<int32_t*, float*, std::string*>;

struct Setting_t {
    std::string_view name{};  // its command, in lower case; its first word in files and steps
    SettingPlace place{};    // where it is kept
    float standard = 0;      // a number's value at every start
    std::string_view standardWord{};  // a word's
    int32_t lowest = 0, highest = 0;  // the whole numbers its command takes
    uint8_t places = 0;      // CommandPlaces: kept in config.cfg, listed by a step
    std::string_view help{};  // its line in the help block
    std::string_view usage{};  // a word's command without an argument says this
    // Shown as its upper-case name and "=", and out of range without a name: fov's way.
    bool terse = false;
    // A number the match reads in the local player's slot, which follows the setting.
    float PlayerSlot::*slot = nullptr;
    void (*applied)() = nullptr;  // after its command has set it
};

// Adds a unit's rows, each with its command, to the end of the table (once).
void AddSettings(std::span<const Setting_t> rows);
// Every row, in the order added.
std::span<const Setting_t* const> Settings();

bool IsWord(const Setting_t& setting);
// The value as its command's argument would give it: a number truncated toward zero.
std::string SettingText(const Setting_t& setting);
std::string DefaultText(const Setting_t& setting);
// The command that gives the setting its present value.
std::string SettingLine(const Setting_t& setting);
// A number its command would take: whole, and within the row's range.
bool SettingTakes(const Setting_t& setting, float value);
// Every slot-kept number back from the local player's slot, as a demo's state brings it.
void SettingsFromLocalSlot();
// The local player's slot given every slot-kept number, as a match kept aside comes back
// to settings changed meanwhile.
void LocalSlotFromSettings();

// A change of a setting that a step lists: its command, as SettingLine gives it.
extern void (*ListSettingChange)(std::string_view line);
