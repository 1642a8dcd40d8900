// A message too long for one packet (a full snapshot) goes in numbered parts, each in a
// packet of its own; the joiner puts back the latest message whose parts all arrived.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace net {

constexpr size_t MaxParts = 32;
// Message number, part index, part count.
constexpr size_t PartHeaderBytes = 4;

// The parts of message, each at most partBytes long with its header; empty when the
// message needs more than MaxParts of them or partBytes leaves no room.
std::vector<std::vector<uint8_t>> SplitMessage(std::span<const uint8_t> message, uint16_t number, size_t partBytes);

struct PartJoiner_t {
    bool started = false;
    bool complete = false;  // its later parts are Stale
    uint16_t number = 0;  // of the message being joined
    uint8_t count = 0;
    uint32_t arrived = 0;  // bit i: part i is in
    std::vector<std::vector<uint8_t>> parts;
};
enum class PartVerdict { Waiting, Complete, Malformed, Stale };
// Takes one part. Complete puts the whole message into message. A part of a later
// message drops the one being joined; a part of an earlier one is Stale. A Malformed or
// Stale part changes nothing.
PartVerdict JoinPart(PartJoiner_t& joiner, std::span<const uint8_t> part, std::vector<uint8_t>& message);

}  // namespace net
