// Demos: the file format with its reader and writer, and the replay. The state's bytes and
// checksum are the match's own (Zandor_state).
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
#include "Zandor_demo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <utility>

#include "Zandor_cfg.h"
#include "Zandor_con.h"
#include "Zandor_dx.h"
#include "Zandor_map.h"
#include "Zandor_rec.h"
#include "application.h"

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
constexpr size_t MaxStepRecord = 1 + 1 + 1 + 1 + MaxStepActions + 4 + 4 + 1 + MaxDemoCommand;
constexpr size_t MaxSecondBytes = DemoStepsPerSecond * MaxStepRecord;
static_assert(MaxSecondBytes < 0xFFFF);
constexpr uint32_t LastRandomState = 2147483646;  // minstd_rand runs through 1 .. 2^31 - 2

constexpr int32_t ScoreLimit = 1000000;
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
    if (!in.Text(name, MaxNameBytes) || !DecodeFields(in, SlotFloats, slot) ||
        slot.forwardSpeed != std::floor(slot.forwardSpeed) || slot.sideSpeed != std::floor(slot.sideSpeed))
        return false;
    if (!in.U32(frags) || !in.U8(attacker) || !in.U16(flags) || !Score(frags) || attacker >= players ||
        flags >> std::size(SlotFlags))
        return false;
    slot.frags = static_cast<int32_t>(frags);
    slot.lastAttacker = static_cast<int32_t>(attacker);
    for (size_t i = 0; i < std::size(SlotFlags); ++i)
        slot.*SlotFlags[i] = (flags >> i) & 1;
    return slot.isBot == (p != LocalPlayer);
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

DemoStatus_t Fault(DemoFault fault, const std::string& name, const std::string& reason)
{
    return {fault, "Demo " + name + ": " + reason};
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
        return Fault(DemoFault::WrongMagic, name, "not a Quorvel 3D demo");
    if (shown < Magic.size() || !in.U32(format))
        return Fault(DemoFault::Truncated, name, "truncated in the header");
    if (format != DemoFormatVersion)
        return Fault(DemoFault::OtherFormat, name,
                     "format version " + std::to_string(format) + ", this game plays version " +
                         std::to_string(DemoFormatVersion));
    if (!in.U8(versionLength) || !in.Take(versionLength, version))
        return Fault(DemoFault::Truncated, name, "truncated in the header");
    if (version != GameVersion)
        return Fault(DemoFault::OtherVersion, name,
                     "recorded by version " + Printable(version) + ", this is version " + std::string(GameVersion));
    return {};
}

DemoStatus_t CheckHeader(ByteReader& in, DemoFile_t& demo)
{
    uint32_t length, check, crc;
    std::string_view body;
    if (!in.U32(length) || !in.U32(check))
        return Fault(DemoFault::Truncated, demo.name, "truncated in the header");
    if (length != ~check || length > MaxHeaderBytes)
        return Fault(DemoFault::Corrupt, demo.name, "corrupt header");
    if (!in.Take(length, body) || !in.U32(crc))
        return Fault(DemoFault::Truncated, demo.name, "truncated in the header");
    ByteReader fields(body);
    if (Crc32(body) != crc || !fields.U32(demo.seed) || !fields.U32(demo.worldChecksum) ||
        !DecodeState(fields, demo.start) || fields.Left() != 0)
        return Fault(DemoFault::Corrupt, demo.name, "corrupt header");
    return {};
}

// The next second, or the end marker (`ended`) after the last one.
DemoStatus_t CheckSecond(ByteReader& in, DemoFile_t& demo, bool& ended)
{
    const std::string_view bytes(demo.bytes);
    const size_t done = demo.seconds.size(), start = in.Pos();
    uint32_t length, check;
    if (!in.U16(length) || !in.U16(check))
        return Fault(DemoFault::Truncated, demo.name, AtSecond("truncated after", done));
    if (length != (~check & 0xFFFF) || length > MaxSecondBytes)
        return Fault(DemoFault::Corrupt, demo.name, AtSecond("corrupt at", done + 1));
    if (length == 0) {
        uint32_t total, crc;
        if (!in.U32(total) || !in.U32(crc))
            return Fault(DemoFault::Truncated, demo.name, AtSecond("truncated after", done));
        if (Crc32(bytes.substr(start, 8)) != crc || total != demo.steps || in.Left() != 0)
            return Fault(DemoFault::Corrupt, demo.name, "corrupt at its end");
        ended = true;
        return {};
    }
    if (done == MaxDemoSeconds)
        return Fault(DemoFault::Unreadable, demo.name, "longer than " + std::to_string(MaxDemoSeconds / 3600) + " hours");
    // Only the last second may be short.
    if (done > 0 && demo.seconds.back().steps < DemoStepsPerSecond)
        return Fault(DemoFault::Corrupt, demo.name, AtSecond("corrupt at", done + 1));
    DemoSecond_t second;
    std::string_view records;
    uint32_t crc;
    second.offset = in.Pos();
    second.length = length;
    if (!in.Take(length, records) || !in.U32(crc) || !in.U32(second.checksum))
        return Fault(DemoFault::Truncated, demo.name, AtSecond("truncated at", done + 1));
    second.steps = Crc32(bytes.substr(start, 4 + length)) == crc ? DecodeSecond(records, nullptr) : 0;
    if (second.steps == 0)
        return Fault(DemoFault::Corrupt, demo.name, AtSecond("corrupt at", done + 1));
    demo.steps += second.steps;
    demo.seconds.push_back(second);
    return {};
}

DemoStatus_t Mismatch(const std::string& name, size_t second)
{
    return Fault(DemoFault::Mismatch, name, AtSecond("the game no longer matches the recording at", second));
}

}  // namespace

bool SameStep(const StepInput_t& a, const StepInput_t& b)
{
    return a.held == b.held && a.tapped == b.tapped && a.actions == b.actions && SameBits(a.yawTurn, b.yawTurn) &&
           SameBits(a.pitchTurn, b.pitchTurn) && a.commands == b.commands;
}

bool IsListableCommand(std::string_view line)
{
    for (std::string_view command : SplitCommands(line)) {
        const std::string word = AnsiLower(SplitWords(command)[0]);
        if (word != "name" && word != "cl_forwardspeed" && word != "cl_sidespeed")
            return false;
    }
    return true;
}


// ---- The state and its checksums -------------------------------------------------


// ---- Reading ---------------------------------------------------------------------

namespace {

DemoStatus_t TooLarge(const std::string& name)
{
    return Fault(DemoFault::Unreadable, name, "larger than " + std::to_string(MaxDemoBytes >> 20) + " MB");
}

double NoClock()
{
    return 0;
}

// All of a demo at once.
DemoStatus_t ReadWhole(DemoReader& reader, DemoFile_t& demo)
{
    reader.Continue(std::numeric_limits<double>::infinity(), NoClock);
    if (reader.Status().Ok())
        demo = std::move(reader.Demo());
    return reader.Status();
}

}  // namespace

DemoStatus_t DemoReader::Open(const std::string& path)
{
    *this = DemoReader();
    demo_.name = path;
    auto file = std::unique_ptr<plat::InFile_t, Closer>(new plat::InFile_t);
    std::string error;
    switch (plat::OpenToRead(path, *file, error)) {
    case plat::ReadResult::Read:
        if (file->size > MaxDemoBytes) {
            Finish(TooLarge(path));
            break;
        }
        demo_.bytes.reserve(static_cast<size_t>(file->size));
        file_ = std::move(file);
        part_ = Part::Prelude;
        break;
    case plat::ReadResult::Missing: Finish(Fault(DemoFault::Missing, path, "no such file")); break;
    case plat::ReadResult::NotRegular: Finish(Fault(DemoFault::Unreadable, path, "not a file")); break;
    case plat::ReadResult::TooLarge:
    case plat::ReadResult::Failed: Finish(Fault(DemoFault::Unreadable, path, "cannot be read")); break;
    }
    return status_;
}

void DemoReader::Use(std::string bytes, const std::string& name)
{
    *this = DemoReader();
    demo_.name = name;
    demo_.bytes = std::move(bytes);
    allRead_ = true;
    part_ = Part::Prelude;
}

bool DemoReader::Continue(double seconds, double (*clock)())
{
    const double start = clock();
    while (part_ != Part::Done) {
        if (!CheckPart())
            ReadChunk();
        if (part_ != Part::Done && clock() - start >= seconds)
            return false;
    }
    return true;
}

// False when the part needs bytes not read yet: it is cut off, or it is the end and the
// file may hold more after it.
bool DemoReader::CheckPart()
{
    ByteReader in(demo_.bytes, checked_);
    bool ended = false;
    DemoStatus_t status;
    if (part_ == Part::Prelude)
        status = CheckPrelude(in, demo_.name);
    else if (part_ == Part::Header)
        status = CheckHeader(in, demo_);
    else
        status = CheckSecond(in, demo_, ended);
    if (!allRead_ && (status.fault == DemoFault::Truncated || ended))
        return false;
    checked_ = in.Pos();
    if (!status.Ok() || ended)
        Finish(status);
    else if (part_ != Part::Seconds)
        part_ = part_ == Part::Prelude ? Part::Header : Part::Seconds;
    return true;
}

// Into the room Open made for the file, which a read beyond would move as a whole; the file
// may have grown since its size was looked at.
void DemoReader::ReadChunk()
{
    const size_t before = demo_.bytes.size();
    const size_t room = demo_.bytes.capacity() - before;
    // Past that room more is read apart: the bytes move only if the file has grown.
    std::string more, error;
    std::string& into = room > 0 ? demo_.bytes : more;
    const size_t upTo = room > 0 ? before + std::min(DemoReadChunk, room) : DemoReadChunk;
    const bool read = plat::ReadMore(*file_, into, upTo, error);
    allRead_ = into.size() < upTo;
    demo_.bytes += more;
    if (!read)
        Finish(Fault(DemoFault::Unreadable, demo_.name, "cannot be read"));
    else if (demo_.bytes.size() > MaxDemoBytes)
        Finish(TooLarge(demo_.name));
}

void DemoReader::Finish(DemoStatus_t status)
{
    status_ = std::move(status);
    part_ = Part::Done;
    file_.reset();
}

void DemoReader::Closer::operator()(plat::InFile_t* file) const
{
    plat::CloseToRead(*file);
    delete file;
}

DemoStatus_t ParseDemo(std::string bytes, const std::string& name, DemoFile_t& demo)
{
    DemoReader reader;
    reader.Use(std::move(bytes), name);
    return ReadWhole(reader, demo);
}

DemoStatus_t ReadDemoFile(const std::string& path, DemoFile_t& demo)
{
    DemoReader reader;
    return reader.Open(path).Ok() ? ReadWhole(reader, demo) : reader.Status();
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

void DemoEncoder::Begin(uint32_t seed)
{
    out_.assign(Magic);
    PutU32(out_, DemoFormatVersion);
    PutU8(out_, static_cast<uint32_t>(GameVersion.size()));
    out_ += GameVersion;
    std::string header;
    PutU32(header, seed);
    PutU32(header, WorldChecksum());
    EncodeState(TakeDemoState(), header);
    PutU32(out_, static_cast<uint32_t>(header.size()));
    PutU32(out_, ~static_cast<uint32_t>(header.size()));
    out_ += header;
    PutU32(out_, Crc32(header));
    records_.clear();
    previous_ = StepInput_t{};
    secondSteps_ = run_ = 0;
    steps_ = 0;
}

bool DemoEncoder::Step(const StepInput_t& input)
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
        CloseSecond(SimulationChecksum());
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

void DemoEncoder::End()
{
    End(SimulationChecksum());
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

// ---- Playing back ----------------------------------------------------------------

namespace {

// A demo's state, or the player's own, in play: the local player walks by its settings.
void PutInPlay(const DemoState_t& state)
{
    ApplyDemoState(state);
    GameSettings.cl_forwardspeed = Players[LocalPlayer].forwardSpeed;
    GameSettings.cl_sidespeed = Players[LocalPlayer].sideSpeed;
}

}  // namespace

DemoStatus_t DemoPlayback::Start(DemoFile_t demo)
{
    demo_ = std::move(demo);
    second_.clear();
    secondIndex_ = inSecond_ = 0;
    played_ = 0;
    // The game on the island it has stays as it is unless the demo's island is the recorded one.
    const std::vector<float> heights(std::begin(HeightField), std::end(HeightField));
    const std::vector<SpawnPoint> spawns(std::begin(SpawnPoints), std::end(SpawnPoints));
    const uint32_t random = RandomState();
    SeedRandom(demo_.seed);
    GenerateHeightsAndSpawns();
    if (WorldChecksum() != demo_.worldChecksum) {
        std::copy(heights.begin(), heights.end(), HeightField);
        std::copy(spawns.begin(), spawns.end(), SpawnPoints);
        SeedRandom(random);
        return Mismatch(demo_.name, 0);
    }
    PutInPlay(demo_.start);
    return {};
}

bool DemoPlayback::NextStep(StepInput_t& step)
{
    if (inSecond_ == second_.size()) {
        if (secondIndex_ == demo_.seconds.size())
            return false;
        const DemoSecond_t& second = demo_.seconds[secondIndex_++];
        DecodeSecond(std::string_view(demo_.bytes).substr(second.offset, second.length), &second_);
        inSecond_ = 0;
    }
    step = second_[inSecond_++];
    return true;
}

DemoStatus_t DemoPlayback::StepDone()
{
    if (second_.empty())
        return {};
    ++played_;
    if (inSecond_ == second_.size() && SimulationChecksum() != demo_.seconds[secondIndex_ - 1].checksum)
        return Mismatch(demo_.name, secondIndex_);
    return {};
}

DemoStatus_t ReplayDemo(DemoFile_t demo, const std::function<void(const StepInput_t&)>& runStep)
{
    DemoPlayback playback;
    DemoStatus_t status = playback.Start(std::move(demo));
    StepInput_t step;
    while (status.Ok() && playback.NextStep(step)) {
        runStep(step);
        status = playback.StepDone();
    }
    return status;
}

// ---- Demos in the game -----------------------------------------------------------

namespace {

// The player's own match, put aside while a demo plays.
struct SavedGame_t {
    DemoState_t state;
    std::vector<float> heights;
    std::vector<SpawnPoint> spawns;
};

struct Playing_t {
    bool active = false;
    DemoPace pace = DemoPace::Recorded;
    std::string name;
    DemoPlayback playback;
    SavedGame_t saved;
    StepClock_t clock;
    double start = 0, lastFrame = 0;
    std::vector<double> frameTimes;
    std::string progress;  // the timedemo's progress line as last shown; empty before it shows
    double progressShown = 0;
};

// A timedemo's progress line changes at most this often, so that redrawing the console
// costs its frames next to nothing.
constexpr double ProgressInterval = 0.25;
constexpr size_t ProgressDots = 40;

Playing_t Playing;

// A demo being read for playdemo or timedemo, a slice a frame, while the game goes on.
struct Reading_t {
    bool active = false;
    DemoPace pace = DemoPace::Recorded;
    std::string name;
    DemoReader reader;
};

Reading_t Reading;
// What reading may take of a frame, besides the last part it checks.
constexpr double ReadSliceSeconds = 0.02;

bool IsDeviceName(std::string_view name)
{
    const std::string lower = AnsiLower(name);
    if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul")
        return true;
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
           lower[3] <= '9';
}

// The island made from HeightField as it now is, in every list a frame may draw from.
void CompileIsland()
{
    CompileTerrainTiles();
    if (!ViewCulling)
        CompileTerrainList();
}

std::string Fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "Timedemo ....... 35%": a dot for every 2.5 % of the demo's steps played.
std::string ProgressLine()
{
    const uint64_t played = Playing.playback.StepsPlayed(), total = std::max(Playing.playback.Steps(), 1u);
    return "Timedemo " + std::string(ProgressDots * played / total, '.') + " " + std::to_string(100 * played / total) +
           "%";
}

// The line is rewritten in place while it is the console's newest; after other output, a new one starts.
void ShowProgress(double now)
{
    if (now - Playing.progressShown < ProgressInterval)
        return;
    Playing.progressShown = now;
    const std::string line = ProgressLine();
    if (Playing.progress.empty() || !ConsoleRewriteNewest(Playing.progress, line))
        ConsolePrint(line, true);
    Playing.progress = line;
}

// The result always comes, even for a demo without a step or a clock that did not move.
void PrintTimes()
{
    if (!Playing.progress.empty())
        ConsoleRewriteNewest(Playing.progress, ProgressLine());
    std::vector<double> times = Playing.frameTimes;
    const size_t n = times.size();
    if (n == 0) {
        ConsolePrint(Playing.playback.Steps() == 0 ? "0 frames: demo " + Playing.name + " holds no steps" : "0 frames",
                     true);
        return;
    }
    const double seconds = Playing.lastFrame - Playing.start;
    std::string figures = std::to_string(n) + (n == 1 ? " frame, " : " frames, ") + Fixed(seconds, 2) + " seconds";
    if (seconds > 0)
        figures += ", " + Fixed(static_cast<double>(n) / seconds, 1) + " frames per second";
    std::sort(times.begin(), times.end());
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    ConsolePrint(figures, false);
    ConsolePrint("frame times: median " + Fixed(median * 1000, 2) + " ms, worst " + Fixed(times.back() * 1000, 2) +
                     " ms",
                 true);
}

// The player's own game back as it was, its clock started afresh so that the time the
// demo took is not caught up.
void EndPlayback(const DemoStatus_t& status)
{
    if (!Playing.active)
        return;
    Playing.active = false;
    if (!status.Ok())
        ConsolePrint(status.message, true);
    else if (Playing.pace == DemoPace::Timed)
        PrintTimes();
    else
        ConsolePrint("Demo " + Playing.name + " played", true);
    std::copy(Playing.saved.heights.begin(), Playing.saved.heights.end(), HeightField);
    std::copy(Playing.saved.spawns.begin(), Playing.saved.spawns.end(), SpawnPoints);
    PutInPlay(Playing.saved.state);
    Playing.saved = SavedGame_t{};
    Playing.frameTimes.clear();
    Playing.progress.clear();
    ClearStepInput();
    CompileIsland();
    if (frmMain && frmMain->StepClock.running)
        StartStepClock(frmMain->StepClock, plat::AppClockSeconds());
}

// The demo read takes the place of the player's game, or of the demo playing.
void StartPlayback(DemoFile_t demo, const std::string& name, DemoPace pace)
{
    if (DemoRecording())
        StopRecording();
    EndPlayback({});
    SavedGame_t saved{TakeDemoState(), {std::begin(HeightField), std::end(HeightField)},
                      {std::begin(SpawnPoints), std::end(SpawnPoints)}};
    const DemoStatus_t status = Playing.playback.Start(std::move(demo));
    if (!status.Ok()) {
        ConsolePrint(status.message, true);
        return;
    }
    Playing.active = true;
    Playing.pace = pace;
    Playing.name = name;
    Playing.saved = std::move(saved);
    Playing.frameTimes.clear();
    ClearStepInput();
    CompileIsland();
    StartStepClock(Playing.clock, plat::AppClockSeconds());
}

}  // namespace

bool IsDemoName(std::string_view name)
{
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    return !name.empty() && name.size() <= MaxDemoName && std::all_of(name.begin(), name.end(), allowed) &&
           !IsDeviceName(name);
}

std::string PathOfDemo(const std::string& name, const char* usage)
{
    std::string path;
    if (name.empty())
        ConsolePrint(usage, true);
    else if (!IsDemoName(name))
        ConsolePrint("A demo name is up to 64 letters, digits, - and _", true);
    else if (path = DemoPath(name); path.empty())
        ConsolePrint("No config folder for demos (set QUORVEL_CONFIG_DIR)", true);
    return path;
}

std::string DemoPath(const std::string& name)
{
    const std::string folder = ConfigFolder();
    return folder.empty() ? folder : folder + plat::NativePath("demos/" + name + ".dem");
}

void StopDemo()
{
    const bool reading = Reading.active;
    if (reading)
        ConsolePrint("Demo " + Reading.name + " not played", true);
    Reading = Reading_t{};
    if (Playing.active)
        EndPlayback({});
    else if (DemoRecording())
        StopRecording();
    else if (!reading)
        ConsolePrint("No demo is recording or playing", true);
}

void PlayDemo(const std::string& name, DemoPace pace)
{
    const std::string path = PathOfDemo(name, pace == DemoPace::Timed ? "TIMEDEMO [DEMO NAME]" : "PLAYDEMO [DEMO NAME]");
    if (path.empty())
        return;
    if (DemoRecording())
        StopRecording();
    Reading = Reading_t{};
    const DemoStatus_t status = Reading.reader.Open(path);
    if (!status.Ok()) {
        ConsolePrint(status.message, true);
        return;
    }
    Reading.active = true;
    Reading.pace = pace;
    Reading.name = name;
    ReadDemoSlice();
    if (Reading.active)
        ConsolePrint("Reading demo " + name, true);
}

void ReadDemoSlice()
{
    if (!Reading.active || !Reading.reader.Continue(ReadSliceSeconds, plat::AppClockSeconds))
        return;
    Reading.active = false;
    if (Reading.reader.Status().Ok())
        StartPlayback(std::move(Reading.reader.Demo()), Reading.name, Reading.pace);
    else
        ConsolePrint(Reading.reader.Status().message, true);
    Reading = Reading_t{};
}

bool DemoPlaying()
{
    return Playing.active;
}

const DemoState_t* GameAside()
{
    return Playing.active ? &Playing.saved.state : nullptr;
}

bool DemoTimed()
{
    return Playing.active && Playing.pace == DemoPace::Timed;
}

void PlayDemoSteps(double now)
{
    if (!Playing.active)
        return;
    const bool timed = Playing.pace == DemoPace::Timed;
    if (timed && Playing.playback.StepsPlayed() > 0)
        Playing.frameTimes.push_back(now - Playing.lastFrame);
    else if (timed)
        Playing.start = Playing.progressShown = now;
    Playing.lastFrame = now;
    const int due = timed ? 1 : StepsDue(Playing.clock, now);
    StepInput_t input;
    for (int i = 0; i < due; ++i) {
        if (!Playing.playback.NextStep(input)) {
            EndPlayback({});
            return;
        }
        ReplayStep(input);
        PlayMatchEvents(TakeStepEvents());
        const DemoStatus_t status = Playing.playback.StepDone();
        if (!status.Ok()) {
            EndPlayback(status);
            return;
        }
    }
    if (timed)
        ShowProgress(now);
}

void EndDemos()
{
    EndRecording();
    Reading = Reading_t{};
    EndPlayback({});
}
