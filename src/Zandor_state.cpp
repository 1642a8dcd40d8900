/*
 * Turns the match into bytes and back into the tables. TakeDemoState copies the global tables into
 * a DemoState_t, EncodeState writes that as a fixed sequence of little-endian fields, and Crc32
 * reduces the bytes to a checksum; ApplyDemoState goes the other way, from a DemoState_t to the
 * tables. The order of the Put calls is the stored format, so moving one changes both demos and
 * checksums.
 */
#include "Zandor_state.h"

#include <algorithm>
#include <array>
#include <bit>

#include "Zandor_island.h"

namespace {

// Entry n is what eight single-bit CRC steps make of byte n. For n = 128 seven shifts bring it
// down to 1, and the eighth shifts that out and leaves 0xEDB88320.
constexpr std::array<uint32_t, 256> CrcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

}  // namespace

void PutU8(std::string& out, uint32_t v) { out += static_cast<char>(v & 0xFF); }
void PutU16(std::string& out, uint32_t v) { PutU8(out, v); PutU8(out, v >> 8); }
void PutU32(std::string& out, uint32_t v) { PutU16(out, v); PutU16(out, v >> 16); }
void PutF32(std::string& out, float v) { PutU32(out, std::bit_cast<uint32_t>(v)); }
void PutText(std::string& out, std::string_view text)
{
    PutU32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// Appends to out without clearing it. state.names needs an entry for each player, as both are read
// by the same index.
void EncodeState(const DemoState_t& state, std::string& out)
{
    PutU32(out, state.randomState);
    PutU8(out, static_cast<uint32_t>(state.players.size()));
    for (size_t p = 0; p < state.players.size(); ++p) {
        const PlayerSlot& slot = state.players[p];
        PutText(out, state.names[p]);
        for (const Field_t<PlayerSlot>& f : SlotFloats)
            PutF32(out, slot.*f.field);
        PutU32(out, static_cast<uint32_t>(slot.frags));
        // Only the low byte is kept, so -1 is stored as 255.
        PutU8(out, static_cast<uint32_t>(slot.lastAttacker));
        // Bit i stands for SlotFlags[i]. There are nine flags, the last being attack in bit 8, so
        // a single byte would lose it.
        uint32_t flags = 0;
        for (size_t i = 0; i < std::size(SlotFlags); ++i)
            flags |= uint32_t{slot.*SlotFlags[i]} << i;
        PutU16(out, flags);
    }
    PutU16(out, static_cast<uint32_t>(state.rockets.size()));
    for (const Rocket& rocket : state.rockets) {
        PutU8(out, static_cast<uint32_t>(rocket.owner));
        PutU32(out, rocket.serial);
        for (const Field_t<Rocket>& f : RocketFloats)
            PutF32(out, rocket.*f.field);
    }
    PutU32(out, state.nextRocketSerial);
    PutU8(out, static_cast<uint32_t>(state.killFeed.count));
    for (int k = 0; k < state.killFeed.count; ++k) {
        PutText(out, state.killFeed.lines[k]);
        PutF32(out, state.killFeed.timeLeft[k]);
    }
}

// The inversions at both ends cancel between calls, so Crc32(b, Crc32(a)) equals the CRC of a
// followed by b. Empty input returns crc unchanged.
uint32_t Crc32(std::string_view bytes, uint32_t crc)
{
    crc = ~crc;
    for (char c : bytes)
        crc = CrcTable[(crc ^ static_cast<uint8_t>(c)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

DemoState_t TakeDemoState()
{
    DemoState_t state;
    state.randomState = RandomState();
    state.players.assign(Players, Players + PlayerCount);
    state.names.assign(PlayerNames, PlayerNames + PlayerCount);
    state.rockets.assign(Rockets, Rockets + RocketCount);
    state.nextRocketSerial = NextRocketSerial;
    state.killFeed = KillFeed;
    return state;
}

void ApplyDemoState(const DemoState_t& state)
{
    // Must come first, or it would wipe what is copied below. The copies check no bounds: the
    // state may hold no more players and rockets than the tables do.
    ResetPlayersAndRockets();
    SeedRandom(state.randomState);
    PlayerCount = static_cast<int32_t>(state.players.size());
    std::copy(state.players.begin(), state.players.end(), Players);
    std::copy(state.names.begin(), state.names.end(), PlayerNames);
    RocketCount = static_cast<int32_t>(state.rockets.size());
    std::copy(state.rockets.begin(), state.rockets.end(), Rockets);
    NextRocketSerial = state.nextRocketSerial;
    KillFeed = state.killFeed;
}

uint32_t SimulationChecksum()
{
    std::string bytes;
    EncodeState(TakeDemoState(), bytes);
    return Crc32(bytes);
}

uint32_t WorldChecksum()
{
    std::string bytes;
    bytes.reserve(sizeof HeightField + sizeof SpawnPoints);
    for (float height : HeightField)
        PutF32(bytes, height);
    for (const SpawnPoint& spawn : SpawnPoints) {
        PutU8(bytes, static_cast<uint8_t>(spawn.x));
        PutU8(bytes, static_cast<uint8_t>(spawn.y));
    }
    return Crc32(bytes);
}
