// The words of command text, cut and compared as the interpreter runs them.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

// Lower-casing of the Windows-1252 code page.
std::string AnsiLower(std::string_view text);
std::string AnsiUpper(std::string_view text);
bool IsDigits(std::string_view text);
constexpr int MaxWords = 5;
using Words = std::array<std::string, MaxWords>;  // word 0 the command, 1..4 its arguments
// Only the blank separates words; tabs and every other byte belong to the word.
Words SplitWords(std::string_view text);
// The commands of a line, cut at ";" as ExecuteCommandLine runs them.
std::vector<std::string_view> SplitCommands(std::string_view line);
