// The cookie binds the client's address, port included, to the second it was made.
#include "net/handshake.h"

#include <algorithm>

#include "net/byte_stream.h"

namespace net {

namespace {

// Drops the fraction: 12999 ms is second 12.
uint32_t Seconds(Milliseconds now)
{
    return static_cast<uint32_t>(now / 1000);
}

// extra is the second of issue for a cookie and 0 for the limiter. The capacity is exactly 4 + 2 +
// 4 bytes; one more field without more room would fail the writer, and every address would then
// hash the same empty bytes.
uint64_t AddressHash(const SipKey_t& key, const plat::NetAddress_t& address, uint32_t extra)
{
    ByteWriter out(10);
    out.U32(address.host);
    out.U16(address.port);
    out.U32(extra);
    return SipHash24(key, out.Take());
}

// Zeros fill whatever the opening leaves, since AnswerHello refuses any length but HelloBytes.
std::vector<uint8_t> WriteHello()
{
    ByteWriter out(HelloBytes);
    WriteOpening(out, PacketKind::Hello);
    const std::vector<uint8_t> padding(out.Room(), 0);
    out.Bytes(padding);
    return out.Take();
}

// The version and the name are cut to the same limits ReadConnect enforces, so a long name is
// shortened instead of making the packet malformed.
std::vector<uint8_t> WriteConnect(const ConnectRequest_t& request)
{
    ByteWriter out(MaxPayloadBytes);
    WriteOpening(out, PacketKind::Connect);
    out.U32(request.cookie.issued);
    out.U64(request.cookie.mac);
    out.Text(request.gameVersion.substr(0, MaxGameVersionBytes));
    out.Text(request.name.substr(0, MaxNameBytes));
    return out.Take();
}

// Reads into a local and hands it over only when the packet ends exactly here. TakeHandshakeReply
// passes the handshake's own fields to these readers and relies on a failed read leaving them
// alone.
bool ReadChallenge(std::span<const uint8_t> bytes, Cookie_t& cookie)
{
    ByteReader in(bytes);
    Cookie_t read;
    ReadKind(in, PacketKind::Challenge);
    in.U32(read.issued);
    in.U64(read.mac);
    if (!in.AtEnd())
        return false;
    cookie = read;
    return true;
}

// The order and widths of the fields must match WriteAccept, which is their other half.
bool ReadAccept(std::span<const uint8_t> bytes, Accept_t& accept)
{
    ByteReader in(bytes);
    Accept_t read;
    ReadKind(in, PacketKind::Accept);
    in.U32(read.token);
    in.U8(read.slot);
    in.U32(read.seed);
    in.U32(read.checksum);
    in.U32(read.step);
    in.U8(read.snapshotRate);
    in.U8(read.inputRate);
    if (!in.AtEnd())
        return false;
    accept = read;
    return true;
}

bool ReadRefuse(std::span<const uint8_t> bytes, std::string& reason)
{
    ByteReader in(bytes);
    std::string read;
    ReadKind(in, PacketKind::Refuse);
    in.Text(read, MaxPayloadBytes);
    if (!in.AtEnd())
        return false;
    reason = std::move(read);
    return true;
}

}  // namespace

Cookie_t MakeCookie(const SipKey_t& secret, const plat::NetAddress_t& client, Milliseconds now)
{
    const uint32_t issued = Seconds(now);
    // The second goes into the hash and also travels openly beside it, because the server keeps no
    // copy and CheckCookie must compute the hash again from it.
    return {issued, AddressHash(secret, client, issued)};
}

CookieVerdict CheckCookie(const SipKey_t& secret, const plat::NetAddress_t& client, const Cookie_t& cookie,
                          Milliseconds now)
{
    // Comes before the age check: until the hash matches, issued is just a number the sender
    // chose.
    if (AddressHash(secret, client, cookie.issued) != cookie.mac)
        return CookieVerdict::Forged;
    // Signed and 64 bits wide, so a cookie from a later second gives a negative age and is stale.
    // Ages are whole seconds: made at 12999 and checked at 22000, the age is 22 - 12 = 10, still
    // good; from 23000 on it is 11, stale.
    const int64_t age = int64_t{Seconds(now)} - cookie.issued;
    return age >= 0 && age * 1000 <= CookieLifetime ? CookieVerdict::Good : CookieVerdict::Stale;
}

bool AllowHelloReply(HelloLimiter_t& limiter, const plat::NetAddress_t& from, Milliseconds now)
{
    // Addresses whose hashes fall on the same slot share one count, so one of them can use up the
    // other's replies.
    HelloLimiter_t::Slot_t& slot = limiter.slots[AddressHash(limiter.key, from, 0) % HelloLimiter_t::Slots];
    // The second starts at the first HELLO counted, not on a clock second, and starts over if the
    // clock went back. Slots begin at -1000 so that even a HELLO at time 0 opens a fresh one.
    if (now - slot.secondStart >= 1000 || now < slot.secondStart)
        slot = {now, 0};
    // The 100th reply in a second goes out, the 101st does not; refused ones are not counted.
    if (slot.replies >= HelloRepliesPerSecond)
        return false;
    ++slot.replies;
    return true;
}

HelloVerdict AnswerHello(const SipKey_t& secret, HelloLimiter_t& limiter, const plat::NetAddress_t& from,
                         std::span<const uint8_t> bytes, Milliseconds now, std::vector<uint8_t>& reply)
{
    reply.clear();
    ByteReader in(bytes);
    uint16_t version = 0;
    const Opening opening = ReadOpening(in, PacketKind::Hello, version);
    // Checked before the limiter, so malformed packets use up none of the address's replies. A
    // wrong protocol passes here because it still gets an answer, which does count.
    if (bytes.size() != HelloBytes || opening == Opening::Malformed || opening == Opening::BadMagic)
        return HelloVerdict::Malformed;
    if (!AllowHelloReply(limiter, from, now))
        return HelloVerdict::Limited;
    if (opening == Opening::WrongProtocol) {
        // The HELLO's own size is the limit, so the REFUSE cannot be longer than what was
        // received.
        reply = WriteRefuse("this server speaks protocol " + std::to_string(ProtocolVersion) + ", not " +
                                std::to_string(version), bytes.size());
        return HelloVerdict::WrongProtocol;
    }
    // Apart from the limiter's count, the server stores nothing about the client here.
    const Cookie_t cookie = MakeCookie(secret, from, now);
    ByteWriter out(bytes.size());
    WriteKind(out, PacketKind::Challenge);
    out.U32(cookie.issued);
    out.U64(cookie.mac);
    reply = out.Take();
    return HelloVerdict::Challenged;
}

ConnectVerdict ReadConnect(const SipKey_t& secret, const plat::NetAddress_t& from, std::span<const uint8_t> bytes,
                           Milliseconds now, ConnectRequest_t& request)
{
    ByteReader in(bytes);
    uint16_t version = 0;
    ConnectRequest_t read;
    const Opening opening = ReadOpening(in, PacketKind::Connect, version);
    in.U32(read.cookie.issued);
    in.U64(read.cookie.mac);
    in.Text(read.gameVersion, MaxGameVersionBytes);
    in.Text(read.name, MaxNameBytes);
    // Judged before the magic and the version, so those verdicts are given only to packets whose
    // remaining fields fit this layout to the last byte.
    if (bytes.size() > MaxPayloadBytes || !in.AtEnd() || opening == Opening::Malformed)
        return ConnectVerdict::Malformed;
    if (opening == Opening::BadMagic)
        return ConnectVerdict::BadMagic;
    if (opening == Opening::WrongProtocol)
        return ConnectVerdict::WrongProtocol;
    switch (CheckCookie(secret, from, read.cookie, now)) {
    case CookieVerdict::Good:
        break;
    case CookieVerdict::Forged:
        return ConnectVerdict::ForgedCookie;
    case CookieVerdict::Stale:
        return ConnectVerdict::StaleCookie;
    }
    // The game version is handed on as read; comparing it is left to the caller.
    request = std::move(read);
    return ConnectVerdict::Good;
}

std::vector<uint8_t> WriteAccept(const Accept_t& accept)
{
    ByteWriter out(MaxPayloadBytes);
    WriteKind(out, PacketKind::Accept);
    out.U32(accept.token);
    out.U8(accept.slot);
    out.U32(accept.seed);
    out.U32(accept.checksum);
    out.U32(accept.step);
    out.U8(accept.snapshotRate);
    out.U8(accept.inputRate);
    return out.Take();
}

std::vector<uint8_t> WriteRefuse(const std::string& reason, size_t maxBytes)
{
    // The kind and the length byte need two bytes. With less, maxBytes - 2 below would wrap around
    // to a huge number.
    if (maxBytes < 2)
        return {};
    ByteWriter out(maxBytes);
    WriteKind(out, PacketKind::Refuse);
    // The 255 is the most ByteWriter::Text takes; a longer reason would leave no packet at all.
    out.Text(reason.substr(0, std::min<size_t>(maxBytes - 2, 255)));
    return out.Take();
}

ClientHandshake_t StartHandshake(const std::string& gameVersion, const std::string& name, Milliseconds now)
{
    ClientHandshake_t handshake;
    handshake.request.gameVersion = gameVersion;
    handshake.request.name = name;
    // Due at once: the first HandshakePacketDue at this time or later sends the HELLO.
    handshake.nextSend = now;
    return handshake;
}

std::vector<uint8_t> HandshakePacketDue(ClientHandshake_t& handshake, Milliseconds now)
{
    const bool waiting = handshake.stage == HandshakeStage::Hello || handshake.stage == HandshakeStage::Connect;
    if (!waiting || now < handshake.nextSend)
        return {};
    // Looked at only when a packet is due, so the last try gets its full wait too. Starting at 0,
    // ten packets go at 0 to 4500 at the earliest, and the handshake gives up at 5000.
    if (handshake.tries >= HandshakeTries) {
        handshake.stage = HandshakeStage::GaveUp;
        handshake.reason = "no answer from the server";
        return {};
    }
    ++handshake.tries;
    handshake.nextSend = now + HandshakeResend;
    return handshake.stage == HandshakeStage::Hello ? WriteHello() : WriteConnect(handshake.request);
}

bool TakeHandshakeReply(ClientHandshake_t& handshake, std::span<const uint8_t> bytes, Milliseconds now)
{
    const bool waiting = handshake.stage == HandshakeStage::Hello || handshake.stage == HandshakeStage::Connect;
    // A REFUSE may answer either a HELLO or a CONNECT. The stage is tested first, so a late one
    // cannot overwrite the reason of a handshake already over.
    if (waiting && ReadRefuse(bytes, handshake.reason)) {
        handshake.stage = HandshakeStage::Refused;
        return true;
    }
    // Only the Hello stage takes a cookie: a second CHALLENGE, answering a resent HELLO, does not
    // replace the one in use.
    if (handshake.stage == HandshakeStage::Hello && ReadChallenge(bytes, handshake.request.cookie)) {
        handshake.stage = HandshakeStage::Connect;
        // CONNECT gets its own full set of tries, and the rest of the HELLO's wait is dropped so
        // that it can go at once. Every resend carries the same cookie.
        handshake.tries = 0;
        handshake.nextSend = now;
        return true;
    }
    if (handshake.stage == HandshakeStage::Connect && ReadAccept(bytes, handshake.accept)) {
        handshake.stage = HandshakeStage::Accepted;
        return true;
    }
    return false;
}

}  // namespace net
