// The demo's bytes: encoding and checking them, over the records given, with no look at the
// game. The state's bytes and checksum are the match's own (Zandor_state).
//
// The file; numbers little-endian, floats as their 32-bit patterns, texts as a u32 length
// and that many bytes:
//   prelude  "QVLDEMO\x1a", u32 format version, u8 length and the game version's characters
//   header   u32 n, u32 ~n, n bytes, u32 CRC-32 of the n bytes, which are: u32 seed,
//            u32 WorldChecksum of its island, then the state at the first step
//            (EncodeState): u32 random state,
//            u8 players, each: name, the SlotFloats, i32 frags, u8 lastAttacker, u16 SlotFlags bits,
//            u16 rockets, each: u8 owner, u32 serial, the RocketFloats; u32 next rocket serial,
//            u8 kill-feed lines, each: text, f32 time left
//   seconds  one for every 100 steps, the last one maybe shorter:
//            u16 n (1 .. MaxSecondBytes), u16 ~n, n bytes of step records, u32 CRC-32 of the
//            four length bytes and the records, u32 SimulationChecksum after its last step
//   end      u16 0, u16 0xFFFF, u32 steps in all, u32 CRC-32 of those eight bytes
// A step record (a StepInput_t) starts with a tag. 0x80 + k (k 1..127) is k more steps like
// the one before, with nothing tapped, no action and no command. Otherwise bits 0..5 of the
// tag say which of held buttons (u8), tapped buttons (u8, not 0), actions (u8 count 1..255,
// then a u8 each: 0 jump, 1 kill, 2 respawn), yaw turn (f32), pitch turn (f32) and commands
// (u8 length 1..255, the characters: name, cl_forwardspeed and cl_sidespeed only, ";"
// between them) follow, in that order; held buttons and turns left out keep the step
// before's. Each second starts from nothing held and no turn, so it decodes on its own. The lengths
// come with their complements so that a damaged length is told from a cut file; the state
// checksums lie outside the CRCs, so a damaged one shows as a mismatch at its second.
#include "Zandor_demofmt.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <utility>

#include "Zandor_con.h"
#include "Zandor_cmd.h"
#include "Zandor_cvar.h"

namespace {

constexpr std::string_view Magic("QVLDEMO\x1a", 8);
constexpr uint32_t RunTag = 0x80;
constexpr uint32_t MaxRun = 127;
enum : uint32_t {
    HasHeld = 1,
    HasTapped = 2,
    HasActions = 4,
    HasYaw = 8,
    HasPitch = 16,
    HasCommands = 32,
    FieldTags = 63,
};
constexpr uint32_t ButtonMask = ButtonMoveLeft | ButtonMoveRight | ButtonMoveForward | ButtonMoveBack | ButtonAttack;
constexpr uint32_t ActionKinds = 3;
static_assert(MaxSecondBytes < 0xFFFF);
constexpr uint32_t LastRandomState = 2147483646;  // minstd_rand runs through 1 .. 2^31 - 2

constexpr int32_t ScoreLimit = 1000000;
constexpr int RecordedPlayer = 0;  // the local player's slot, the first
constexpr size_t MaxNameBytes = EditLineLimit;         // a name typed in the console
constexpr size_t MaxKillLineBytes = 2 * MaxNameBytes + 32;

// The longest header: every player with the longest name, every rocket, every kill-feed line.
constexpr size_t MaxHeaderBytes = 4 + 4 + 4 + 1 +
                                  MaxPlayers * (4 + MaxNameBytes + 4 * std::size(SlotFloats) + 4 + 1 + 2) + 2 +
                                  MaxRockets * (1 + 4 + 4 * std::size(RocketFloats)) + 4 + 1 +
                                  KillFeedLines * (4 + MaxKillLineBytes + 4);

// Reads from the front of a byte span; every read fails, taking nothing, past its end.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes, size_t pos = 0) : bytes_(bytes), pos_(pos) {}
    size_t Pos() const { return pos_; }
    size_t Left() const { return bytes_.size() - pos_; }
    bool Take(size_t n, std::string_view& out)
    {
        if (n > Left())
            return false;
        out = bytes_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    bool U8(uint32_t& v) { return Unsigned(1, v); }
    bool U16(uint32_t& v) { return Unsigned(2, v); }
    bool U32(uint32_t& v) { return Unsigned(4, v); }
    bool F32(float& v)
    {
        uint32_t bits;
        if (!U32(bits))
            return false;
        v = std::bit_cast<float>(bits);
        return true;
    }
    bool FiniteF32(float& v) { return F32(v) && std::isfinite(v); }
    bool Text(size_t n, std::string& out)
    {
        std::string_view bytes;
        if (!Take(n, bytes))
            return false;
        out = bytes;
        return true;
    }
    // A text of at most `limit` bytes after its length.
    bool Text(std::string& out, size_t limit)
    {
        uint32_t n;
        return U32(n) && n <= limit && Text(n, out);
    }

private:
    bool Unsigned(int n, uint32_t& v)
    {
        std::string_view bytes;
        if (!Take(n, bytes))
            return false;
        v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | static_cast<uint8_t>(bytes[i]);
        return true;
    }
    std::string_view bytes_;
    size_t pos_ = 0;
};

bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Every field within its limits (a NaN is within none).
template <typename Record, size_t N>
bool DecodeFields(ByteReader& in, const Field_t<Record> (&fields)[N], Record& record)
{
    for (const Field_t<Record>& f : fields)
        if (!in.F32(record.*f.field) || !(record.*f.field >= f.lowest && record.*f.field <= f.highest))
            return false;
    return true;
}

// The settings a slot keeps hold values their commands would take.
bool SlotSettingsTaken(const PlayerSlot& slot)
{
    const auto settings = Settings();
    return std::all_of(settings.begin(), settings.end(),
                       [&](const Setting_t* s) { return !s->slot || SettingTakes(*s, slot.*s->slot); });
}

bool Score(uint32_t bits)
{
    const int32_t score = static_cast<int32_t>(bits);
    return score >= -ScoreLimit && score <= ScoreLimit;
}

// Only a state the game can be in: the local player first and bots after it, every player
// index within the table, every number within what the game's steps give, settings within
// their ranges.
bool DecodePlayer(ByteReader& in, int p, uint32_t players, PlayerSlot& slot, std::string& name)
{
    uint32_t frags, attacker, flags;
    if (!in.Text(name, MaxNameBytes) || !DecodeFields(in, SlotFloats, slot) || !SlotSettingsTaken(slot))
        return false;
    if (!in.U32(frags) || !in.U8(attacker) || !in.U16(flags) || !Score(frags) || attacker >= players ||
        flags >> std::size(SlotFlags))
        return false;
    slot.frags = static_cast<int32_t>(frags);
    slot.lastAttacker = static_cast<int32_t>(attacker);
    for (size_t i = 0; i < std::size(SlotFlags); ++i)
        slot.*SlotFlags[i] = (flags >> i) & 1;
    return slot.isBot == (p != RecordedPlayer);
}

// Flying along a unit direction, or a blast that has not yet ended.
bool InFlightOrBlasting(const Rocket& rocket)
{
    const float length = rocket.dirX * rocket.dirX + rocket.dirY * rocket.dirY + rocket.dirZ * rocket.dirZ;
    return std::fabs(length - 1) < 1e-3f && (rocket.blastAge == 0 || rocket.blastAge >= BlastStartAge);
}

bool DecodeState(ByteReader& in, DemoState_t& state)
{
    uint32_t players, rockets, lines;
    if (!in.U32(state.randomState) || !in.U8(players))
        return false;
    if (state.randomState < 1 || state.randomState > LastRandomState || players < 1 || players > MaxPlayers)
        return false;
    state.players.assign(players, PlayerSlot{});
    state.names.assign(players, std::string());
    for (uint32_t p = 0; p < players; ++p)
        if (!DecodePlayer(in, static_cast<int>(p), players, state.players[p], state.names[p]))
            return false;
    if (!in.U16(rockets) || rockets > MaxRockets)
        return false;
    state.rockets.assign(rockets, Rocket{});
    for (size_t r = 0; r < rockets; ++r) {
        Rocket& rocket = state.rockets[r];
        uint32_t owner;
        if (!in.U8(owner) || owner >= players || !in.U32(rocket.serial) ||
            (r > 0 && rocket.serial <= state.rockets[r - 1].serial))
            return false;
        rocket.owner = static_cast<int32_t>(owner);
        if (!DecodeFields(in, RocketFloats, rocket) || !InFlightOrBlasting(rocket))
            return false;
    }
    if (!in.U32(state.nextRocketSerial) || (rockets > 0 && state.nextRocketSerial <= state.rockets.back().serial))
        return false;
    if (!in.U8(lines) || lines > KillFeedLines)
        return false;
    state.killFeed = KillFeed_t{};
    state.killFeed.count = static_cast<int32_t>(lines);
    for (uint32_t k = 0; k < lines; ++k) {
        float& left = state.killFeed.timeLeft[k];
        if (!in.Text(state.killFeed.lines[k], MaxKillLineBytes) || !in.F32(left) ||
            !(left > 0 && left <= KillLineLifetime))
            return false;
    }
    return true;
}

void PutStepFields(std::string& out, const StepInput_t& step, const StepInput_t& previous)
{
    uint32_t tag = 0;
    if (step.held != previous.held)
        tag |= HasHeld;
    if (step.tapped != 0)
        tag |= HasTapped;
    if (!step.actions.empty())
        tag |= HasActions;
    if (!SameBits(step.yawTurn, previous.yawTurn))
        tag |= HasYaw;
    if (!SameBits(step.pitchTurn, previous.pitchTurn))
        tag |= HasPitch;
    if (!step.commands.empty())
        tag |= HasCommands;
    PutU8(out, tag);
    if (tag & HasHeld)
        PutU8(out, step.held);
    if (tag & HasTapped)
        PutU8(out, step.tapped);
    if (tag & HasActions) {
        PutU8(out, static_cast<uint32_t>(step.actions.size()));
        for (LocalAction action : step.actions)
            PutU8(out, static_cast<uint32_t>(action));
    }
    if (tag & HasYaw)
        PutF32(out, step.yawTurn);
    if (tag & HasPitch)
        PutF32(out, step.pitchTurn);
    if (tag & HasCommands) {
        PutU8(out, static_cast<uint32_t>(step.commands.size()));
        out += step.commands;
    }
}

// What a later step repeats: the held buttons and the turn.
StepInput_t Repeatable(const StepInput_t& step)
{
    StepInput_t repeated;
    repeated.held = step.held;
    repeated.yawTurn = step.yawTurn;
    repeated.pitchTurn = step.pitchTurn;
    return repeated;
}

bool DecodeButtons(ByteReader& in, uint8_t& buttons)
{
    uint32_t v;
    if (!in.U8(v) || (v & ~ButtonMask))
        return false;
    buttons = static_cast<uint8_t>(v);
    return true;
}

bool DecodeActions(ByteReader& in, std::vector<LocalAction>& actions)
{
    uint32_t count, v;
    if (!in.U8(count) || count == 0)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!in.U8(v) || v >= ActionKinds)
            return false;
        actions.push_back(static_cast<LocalAction>(v));
    }
    return true;
}

bool DecodeCommands(ByteReader& in, std::string& commands)
{
    uint32_t length;
    return in.U8(length) && length != 0 && in.Text(length, commands) && IsListableCommand(commands);
}

// The number of steps in one second, 0 for anything its encoder cannot have written; the
// steps themselves go into `steps` when it is given (checking a demo only counts them).
int DecodeSecond(std::string_view records, std::vector<StepInput_t>* steps)
{
    ByteReader in(records);
    StepInput_t previous;
    uint32_t tag;
    int count = 0;
    if (steps)
        steps->clear();
    while (in.U8(tag)) {
        if (tag & RunTag) {
            const int run = static_cast<int>(tag & ~RunTag);
            if (run == 0 || count + run > DemoStepsPerSecond)
                return 0;
            if (steps)
                steps->insert(steps->end(), run, previous);
            count += run;
            continue;
        }
        if (tag == 0 || (tag & ~FieldTags) || count == DemoStepsPerSecond)
            return 0;
        StepInput_t step = previous;
        if ((tag & HasHeld) && !DecodeButtons(in, step.held))
            return 0;
        if ((tag & HasTapped) && !(DecodeButtons(in, step.tapped) && step.tapped != 0))
            return 0;
        if ((tag & HasActions) && !DecodeActions(in, step.actions))
            return 0;
        if ((tag & HasYaw) && !in.FiniteF32(step.yawTurn))
            return 0;
        if ((tag & HasPitch) && !in.FiniteF32(step.pitchTurn))
            return 0;
        if ((tag & HasCommands) && !DecodeCommands(in, step.commands))
            return 0;
        previous = Repeatable(step);
        if (steps)
            steps->push_back(std::move(step));
        ++count;
    }
    return count;
}

std::string AtSecond(const char* what, size_t second) { return what + std::string(" second ") + std::to_string(second); }

// A version text from a file, fit for the console.
std::string Printable(std::string_view text)
{
    std::string shown(text);
    for (char& c : shown)
        if (c < 0x20 || c > 0x7E)
            c = '?';
    return shown;
}

DemoStatus_t CheckPrelude(ByteReader& in, const std::string& name)
{
    std::string_view magic, version;
    uint32_t format, versionLength;
    const size_t shown = std::min(in.Left(), Magic.size());
    if (!in.Take(shown, magic) || magic != Magic.substr(0, shown))
        return DemoError(DemoFault::WrongMagic, name, "not a Quorvel 3D demo");
    if (shown < Magic.size() || !in.U32(format))
        return DemoError(DemoFault::Truncated, name, "truncated in the header");
    if (format != DemoFormatVersion)
        return DemoError(DemoFault::OtherFormat, name,
                     "format version " + std::to_string(format) + ", this game plays version " +
                         std::to_string(DemoFormatVersion));
    if (!in.U8(versionLength) || !in.Take(versionLength, version))
        return DemoError(DemoFault::Truncated, name, "truncated in the header");
    if (version != GameVersion)
        return DemoError(DemoFault::OtherVersion, name,
                     "recorded by version " + Printable(version) + ", this is version " + std::string(GameVersion));
    return {};
}

DemoStatus_t CheckHeader(ByteReader& in, DemoFile_t& demo)
{
    uint32_t length, check, crc;
    std::string_view body;
    if (!in.U32(length) || !in.U32(check))
        return DemoError(DemoFault::Truncated, demo.name, "truncated in the header");
    if (length != ~check || length > MaxHeaderBytes)
        return DemoError(DemoFault::Corrupt, demo.name, "corrupt header");
    if (!in.Take(length, body) || !in.U32(crc))
        return DemoError(DemoFault::Truncated, demo.name, "truncated in the header");
    ByteReader fields(body);
    if (Crc32(body) != crc || !fields.U32(demo.seed) || !fields.U32(demo.worldChecksum) ||
        !DecodeState(fields, demo.start) || fields.Left() != 0)
        return DemoError(DemoFault::Corrupt, demo.name, "corrupt header");
    return {};
}

// The next second, or the end marker (`ended`) after the last one.
DemoStatus_t CheckSecond(ByteReader& in, DemoFile_t& demo, bool& ended)
{
    const std::string_view bytes(demo.bytes);
    const size_t done = demo.seconds.size(), start = in.Pos();
    uint32_t length, check;
    if (!in.U16(length) || !in.U16(check))
        return DemoError(DemoFault::Truncated, demo.name, AtSecond("truncated after", done));
    if (length != (~check & 0xFFFF) || length > MaxSecondBytes)
        return DemoError(DemoFault::Corrupt, demo.name, AtSecond("corrupt at", done + 1));
    if (length == 0) {
        uint32_t total, crc;
        if (!in.U32(total) || !in.U32(crc))
            return DemoError(DemoFault::Truncated, demo.name, AtSecond("truncated after", done));
        if (Crc32(bytes.substr(start, 8)) != crc || total != demo.steps || in.Left() != 0)
            return DemoError(DemoFault::Corrupt, demo.name, "corrupt at its end");
        ended = true;
        return {};
    }
    if (done == MaxDemoSeconds)
        return DemoError(DemoFault::Unreadable, demo.name, "longer than " + std::to_string(MaxDemoSeconds / 3600) + " hours");
    // Only the last second may be short.
    if (done > 0 && demo.seconds.back().steps < DemoStepsPerSecond)
        return DemoError(DemoFault::Corrupt, demo.name, AtSecond("corrupt at", done + 1));
    DemoSecond_t second;
    std::string_view records;
    uint32_t crc;
    second.offset = in.Pos();
    second.length = length;
    if (!in.Take(length, records) || !in.U32(crc) || !in.U32(second.checksum))
        return DemoError(DemoFault::Truncated, demo.name, AtSecond("truncated at", done + 1));
    second.steps = Crc32(bytes.substr(start, 4 + length)) == crc ? DecodeSecond(records, nullptr) : 0;
    if (second.steps == 0)
        return DemoError(DemoFault::Corrupt, demo.name, AtSecond("corrupt at", done + 1));
    demo.steps += second.steps;
    demo.seconds.push_back(second);
    return {};
}

}  // namespace

bool SameStep(const StepInput_t& a, const StepInput_t& b)
{
    return a.held == b.held && a.tapped == b.tapped && a.actions == b.actions && SameBits(a.yawTurn, b.yawTurn) &&
           SameBits(a.pitchTurn, b.pitchTurn) && a.commands == b.commands;
}

bool IsListableCommand(std::string_view line)
{
    return AllCommandsMayComeFrom(line, InSteps);
}

// ---- Checking ---------------------------------------------------------------------

DemoStatus_t DemoError(DemoFault fault, const std::string& name, const std::string& reason)
{
    return {fault, "Demo " + name + ": " + reason};
}

void DemoCheck::Start()
{
    *this = DemoCheck();
    part_ = Part::Prelude;
}

bool DemoCheck::Next(DemoFile_t& demo, bool allRead)
{
    ByteReader in(demo.bytes, checked_);
    bool ended = false;
    DemoStatus_t status;
    if (part_ == Part::Prelude)
        status = CheckPrelude(in, demo.name);
    else if (part_ == Part::Header)
        status = CheckHeader(in, demo);
    else
        status = CheckSecond(in, demo, ended);
    if (!allRead && (status.fault == DemoFault::Truncated || ended))
        return false;
    checked_ = in.Pos();
    if (!status.Ok() || ended)
        Fail(status);
    else if (part_ != Part::Seconds)
        part_ = part_ == Part::Prelude ? Part::Header : Part::Seconds;
    return true;
}

void DemoCheck::Fail(DemoStatus_t status)
{
    status_ = std::move(status);
    part_ = Part::Done;
}

DemoStatus_t ParseDemo(std::string bytes, const std::string& name, DemoFile_t& demo)
{
    DemoFile_t parsed;
    parsed.name = name;
    parsed.bytes = std::move(bytes);
    DemoCheck check;
    check.Start();
    while (!check.Done())
        check.Next(parsed, true);
    if (check.Status().Ok())
        demo = std::move(parsed);
    return check.Status();
}

bool WholePartOfDemo(std::string bytes, DemoPart_t& part)
{
    DemoFile_t parsed;
    parsed.bytes = std::move(bytes);
    ByteReader in(parsed.bytes);
    if (!CheckPrelude(in, parsed.name).Ok() || !CheckHeader(in, parsed).Ok())
        return false;
    const size_t headerEnd = in.Pos();
    bool ended = false;
    DemoStatus_t status;
    while (status.Ok() && !ended)
        status = CheckSecond(in, parsed, ended);
    part.whole = status.Ok();
    part.seconds = parsed.seconds.size();
    part.steps = parsed.steps;
    if (part.whole)
        part.length = parsed.bytes.size();
    else if (parsed.seconds.empty())
        part.length = headerEnd;
    else
        part.length = parsed.seconds.back().offset + parsed.seconds.back().length + 8;  // its CRC and checksum
    return true;
}

void StepsOfSecond(const DemoFile_t& demo, size_t second, std::vector<StepInput_t>& steps)
{
    const DemoSecond_t& part = demo.seconds[second];
    DecodeSecond(std::string_view(demo.bytes).substr(part.offset, part.length), &steps);
}

// ---- Writing ---------------------------------------------------------------------

std::string DemoEnd(uint32_t steps)
{
    std::string end;
    PutU16(end, 0);
    PutU16(end, 0xFFFF);
    PutU32(end, steps);
    PutU32(end, Crc32(end));
    return end;
}

void DemoEncoder::Begin(uint32_t seed, uint32_t worldChecksum, const DemoState_t& state)
{
    out_.assign(Magic);
    PutU32(out_, DemoFormatVersion);
    PutU8(out_, static_cast<uint32_t>(GameVersion.size()));
    out_ += GameVersion;
    std::string header;
    PutU32(header, seed);
    PutU32(header, worldChecksum);
    EncodeState(state, header);
    PutU32(out_, static_cast<uint32_t>(header.size()));
    PutU32(out_, ~static_cast<uint32_t>(header.size()));
    out_ += header;
    PutU32(out_, Crc32(header));
    records_.clear();
    previous_ = StepInput_t{};
    secondSteps_ = run_ = 0;
    steps_ = 0;
}

bool DemoEncoder::Step(const StepInput_t& input, uint32_t checksum)
{
    if (input.commands.size() > MaxDemoCommand || input.actions.size() > MaxStepActions ||
        !IsListableCommand(input.commands))
        return false;
    StepInput_t step = input;
    step.held &= ButtonMask;
    step.tapped &= ButtonMask;
    if (SameStep(step, previous_)) {
        if (++run_ == static_cast<int>(MaxRun))
            FlushRun();
    } else {
        FlushRun();
        PutStepFields(records_, step, previous_);
        previous_ = Repeatable(step);
    }
    ++steps_;
    if (++secondSteps_ == DemoStepsPerSecond)
        CloseSecond(checksum);
    return true;
}

void DemoEncoder::FlushRun()
{
    if (run_ > 0)
        PutU8(records_, RunTag + static_cast<uint32_t>(run_));
    run_ = 0;
}

void DemoEncoder::CloseSecond(uint32_t checksum)
{
    FlushRun();
    const size_t start = out_.size();
    PutU16(out_, static_cast<uint32_t>(records_.size()));
    PutU16(out_, ~static_cast<uint32_t>(records_.size()));
    out_ += records_;
    PutU32(out_, Crc32(std::string_view(out_).substr(start)));
    PutU32(out_, checksum);
    records_.clear();
    previous_ = StepInput_t{};
    secondSteps_ = 0;
}

void DemoEncoder::End(uint32_t checksum)
{
    if (secondSteps_ > 0)
        CloseSecond(checksum);
    out_ += DemoEnd(steps_);
}

std::string DemoEncoder::Take()
{
    return std::exchange(out_, std::string());
}
