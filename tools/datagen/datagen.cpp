// Writes the game's Data folder: the world textures, the bot roster with its skins,
// the sounds and the heads-up font. Usage: datagen <Data folder>
// Everything is written into a fresh folder beside the target and renamed into
// place at the end, so a failure never leaves a half-made Data folder.
#include "datagen.h"

#include "font7x14.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void RequireFontTable()
{
    for (uint8_t row : Font7x14[static_cast<unsigned char>('A')])
        if (row != 0)
            return;
    throw GenError{"the console font table Font7x14 has no glyphs (the 7x14 font source was not converted)"};
}

std::string RosterText()
{
    std::string text;
    for (const BotLook& bot : Roster)
        text += std::string(bot.name) + "\r\n";
    return text;
}

void MakeFolder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw GenError{"cannot create " + folder.string() + ": " + error.message()};
}

void WriteData(const fs::path& data)
{
    MakeFolder(data / "textures");
    WriteBitmap(data / "textures/grass.bmp", GrassTexture());
    WriteBitmap(data / "textures/lava.bmp", LavaTexture());
    WriteBitmap(data / "textures/grave.bmp", GraveTexture());
    WriteBitmap(data / "textures/exp.bmp", BlastTexture());
    WriteText(data / "Enemies.dat", RosterText());
    for (const BotLook& bot : Roster) {
        const fs::path skins = data / "Skins" / bot.name;
        MakeFolder(skins);
        WriteBitmap(skins / "Head.bmp", HeadSkin(bot));
        WriteBitmap(skins / "Body.bmp", BodySkin(bot));
        WriteBitmap(skins / "Leg.bmp", LegSkin(bot));
        WriteBitmap(skins / "Hand.bmp", HandSkin(bot));
    }
    MakeFolder(data / "Sounds");
    WriteWave(data / "Sounds/fire.wav", FireSound(), SoundRate);
    WriteWave(data / "Sounds/exp.wav", ExplosionSound(), SoundRate);
    WriteBitmap(data / "Font.bmp", FontPicture());
}

void RemoveAll(const fs::path& folder)
{
    std::error_code error;
    fs::remove_all(folder, error);
    if (error)
        throw GenError{"cannot remove " + folder.string() + ": " + error.message()};
}

void Rename(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        throw GenError{"cannot rename " + from.string() + " to " + to.string() + ": " + error.message()};
}

// Replaces the target with the finished folder; the old one goes only once the new one is in place.
void Install(const fs::path& made, const fs::path& target)
{
    const fs::path old = target.string() + ".old";
    RemoveAll(old);
    if (fs::exists(target))
        Rename(target, old);
    Rename(made, target);
    RemoveAll(old);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: datagen <Data folder>\n");
        return 2;
    }
    const fs::path target = fs::path(argv[1]).lexically_normal();
    const fs::path made = target.string() + ".new";
    try {
        RequireFontTable();
        RemoveAll(made);
        WriteData(made);
        Install(made, target);
    } catch (const GenError& error) {
        std::fprintf(stderr, "datagen: %s\n", error.message.c_str());
        std::error_code ignored;
        fs::remove_all(made, ignored);
        return 1;
    }
    return 0;
}
