// The settings table and the command each row gives.
#include "Zandor_cvar.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "Zandor_sim.h"

// Null until another unit sets it, so RunSetting tests it before each call.
void (*ListSettingChange)(std::string_view line) = nullptr;

namespace {

// Pointers into the callers' tables, not copies: a table given to AddSettings must outlive every
// use of the settings.
std::vector<const Setting_t*> Rows;
std::vector<const Setting_t*> TablesAdded;
// The commands the rows gave; the interpreter keeps pointers to them.
std::deque<std::vector<Command_t>> SettingCommands;

double Number(const Setting_t& s)
{
    // The place holds either an int32_t* or a float* here; for a word's row std::get throws, so
    // callers test IsWord first.
    if (const auto* whole = std::get_if<int32_t*>(&s.place))
        return **whole;
    return *std::get<float*>(s.place);
}

void SetNumber(const Setting_t& s, double value)
{
    if (const auto* whole = std::get_if<int32_t*>(&s.place))
        **whole = static_cast<int32_t>(value);
    else
        *std::get<float*>(s.place) = static_cast<float>(value);
}

CommandResult SetWhole(const Setting_t& s, const std::string& text)
{
    // Without digits to read, the command shows the present value and sets nothing.
    if (text.empty() || !IsDigits(text)) {
        CommandPrint((s.terse ? AnsiUpper(s.name) : std::string(s.name)) + "=" + SettingText(s), true);
        return CommandResult::Shown;
    }
    const int64_t value = DigitsValue(text);
    // Compared as 64-bit, before SetNumber narrows the value to the field's type.
    if (value < s.lowest || value > s.highest) {
        const std::string range = "Must be between [" + std::to_string(s.lowest) + "; " + std::to_string(s.highest) + "]";
        CommandPrint(s.terse ? range : AnsiUpper(s.name) + " " + range, true);
        return CommandResult::Failed;
    }
    SetNumber(s, static_cast<double>(value));
    return CommandResult::Done;
}

CommandResult SetWord(const Setting_t& s, const std::string& word)
{
    if (word.empty()) {
        CommandPrint(std::string(s.usage), true);
        return CommandResult::Failed;
    }
    *std::get<std::string*>(s.place) = word;
    return CommandResult::Done;
}

// A number set to what it was changes nothing a step would carry; a word set is listed
// each time, as it always was.
CommandResult RunSetting(const Setting_t& s, const Words& words)
{
    // Read before the set, to tell below whether the number changed.
    const double before = IsWord(s) ? 0 : Number(s);
    const CommandResult result = IsWord(s) ? SetWord(s, words[1]) : SetWhole(s, words[1]);
    // Copied ahead of applied, so that the callback finds the slot already in line with the
    // setting.
    if (s.slot)
        Players[LocalPlayer].*s.slot = static_cast<float>(Number(s));
    if (result != CommandResult::Done)
        return result;
    if (s.applied)
        s.applied();
    // With 90 already set, typing 90 again still runs applied but lists nothing.
    if ((s.places & InSteps) && ListSettingChange && (IsWord(s) || Number(s) != before))
        ListSettingChange(SettingLine(s));
    return result;
}

}  // namespace

void AddSettings(std::span<const Setting_t> rows)
{
    // A table is known by the address of its first row, so adding the same one twice has no
    // effect.
    if (rows.empty() || std::find(TablesAdded.begin(), TablesAdded.end(), rows.data()) != TablesAdded.end())
        return;
    TablesAdded.push_back(rows.data());
    std::vector<Command_t>& commands = SettingCommands.emplace_back();
    for (const Setting_t& s : rows) {
        Rows.push_back(&s);
        // The lambda's reference is to the table's row itself, so it stays good after the loop.
        commands.push_back({{s.name}, s.slot || (s.places & InSteps) ? Reach::Match : Reach::Player, nullptr,
                            [&s](const Words& words) { return RunSetting(s, words); }, s.help, s.places});
    }
    // Handed over only once the vector is full, since growing it would move the commands that the
    // interpreter points to.
    AddCommands(commands);
}

std::span<const Setting_t* const> Settings()
{
    // A view of Rows: a later AddSettings may reallocate it and leave the span dangling.
    return Rows;
}

bool IsWord(const Setting_t& setting)
{
    return std::holds_alternative<std::string*>(setting.place);
}

std::string SettingText(const Setting_t& setting)
{
    return IsWord(setting) ? *std::get<std::string*>(setting.place) : std::to_string(Trunc(Number(setting)));
}

std::string DefaultText(const Setting_t& setting)
{
    return IsWord(setting) ? std::string(setting.standardWord) : std::to_string(Trunc(setting.standard));
}

std::string SettingLine(const Setting_t& setting)
{
    return std::string(setting.name) + " " + SettingText(setting);
}

bool SettingTakes(const Setting_t& setting, float value)
{
    // With a range of 1 to 10, 5 passes, while 5.5 fails the first test and 11 the last.
    return value == static_cast<float>(Trunc(value)) && value >= static_cast<float>(setting.lowest) &&
           value <= static_cast<float>(setting.highest);
}

void SettingsFromLocalSlot()
{
    // Writes the fields directly, so neither applied nor ListSettingChange runs; an int32_t field
    // drops the slot's fraction.
    for (const Setting_t* s : Rows)
        if (s->slot)
            SetNumber(*s, Players[LocalPlayer].*s->slot);
}

void LocalSlotFromSettings()
{
    // The reverse copy: here the settings win and the slot's former numbers are lost.
    for (const Setting_t* s : Rows)
        if (s->slot)
            Players[LocalPlayer].*s->slot = static_cast<float>(Number(*s));
}
