// The words of command text: the Windows-1252 cases, digits, and the cuts at blanks and ";"
// that the interpreter, the config file and demos make alike. Plain functions of their text.
#include "Zandor_words.h"

#include <algorithm>
#include <utility>

namespace {

// Windows-1252 letters whose two cases do not lie 0x20 apart.
constexpr std::pair<unsigned char, unsigned char> AnsiCasePairs[] = {
    {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF},
};

// 0xD7 lies among the capitals but is the multiplication sign; adding 0x20 would turn it into
// 0xF7, the division sign.
unsigned char AnsiLowerChar(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    for (const auto& [upper, lower] : AnsiCasePairs)
        if (c == upper)
            return lower;
    return c;
}

// 0xFF is left out of the range because its capital is 0x9F, found in the pairs; subtracting 0x20
// would give 0xDF, another letter.
unsigned char AnsiUpperChar(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 0x20;
    for (const auto& [upper, lower] : AnsiCasePairs)
        if (c == lower)
            return upper;
    return c;
}

std::string MapBytes(std::string_view text, unsigned char (*map)(unsigned char))
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(map(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

std::string AnsiLower(std::string_view text)
{
    return MapBytes(text, AnsiLowerChar);
}

std::string AnsiUpper(std::string_view text)
{
    return MapBytes(text, AnsiUpperChar);
}

// Empty text gives true, so a caller that needs a number must check for that itself.
bool IsDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Runs of blanks count as one cut, and words that are not there stay empty. "  name  Bob" gives
// "name", "Bob" and three empty words; a sixth word and beyond are dropped.
Words SplitWords(std::string_view text)
{
    Words words;
    size_t pos = 0;
    for (std::string& word : words) {
        pos = text.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos)
            break;
        // The last word has no blank after it, so min turns npos into the end of the text.
        const size_t end = std::min(text.find(' ', pos), text.size());
        word = text.substr(pos, end - pos);
        pos = end;
    }
    return words;
}

// Drops one leading ";" and makes no command of what follows a final one, but keeps empty commands
// between: ";a;;b;" gives "a", "" and "b". The results are views into line, whose text must
// outlive them.
std::vector<std::string_view> SplitCommands(std::string_view line)
{
    std::vector<std::string_view> commands;
    if (!line.empty() && line.front() == ';')
        line.remove_prefix(1);
    while (!line.empty()) {
        const size_t cut = line.find(';');
        commands.push_back(line.substr(0, cut));
        if (cut == std::string_view::npos)
            break;
        line.remove_prefix(cut + 1);
    }
    return commands;
}
