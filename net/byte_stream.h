// Bounded readers and writers of the packets' bytes, little-endian. A read past the end
// or a write past the capacity fails and marks the stream: once a reader has failed
// every later read fails too, so a packet is read to its end and then judged once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace net {

// The first count bytes at `at` (at most 8) as a little-endian number.
uint64_t LittleEndian(const uint8_t* at, size_t count);

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool U8(uint8_t& value) { return Number(value); }
    bool U16(uint16_t& value) { return Number(value); }
    bool U32(uint32_t& value) { return Number(value); }
    bool U64(uint64_t& value) { return Number(value); }
    // A text of a one-byte length, refused when that length is above maxBytes.
    bool Text(std::string& text, size_t maxBytes);
    // The next count bytes, as a view into the packet.
    bool Bytes(size_t count, std::span<const uint8_t>& bytes);
    // Everything not read yet.
    std::span<const uint8_t> Rest();
    // Marks the reader failed: a value read was out of its range.
    void Fail() { failed_ = true; }

    bool Ok() const { return !failed_; }
    bool AtEnd() const { return !failed_ && read_ == bytes_.size(); }
    size_t Remaining() const { return failed_ ? 0 : bytes_.size() - read_; }

private:
    bool Take(size_t count, const uint8_t*& at);
    template <typename T>
    bool Number(T& value)
    {
        const uint8_t* at = nullptr;
        if (!Take(sizeof value, at))
            return false;
        value = static_cast<T>(LittleEndian(at, sizeof value));
        return true;
    }
    std::span<const uint8_t> bytes_;
    size_t read_ = 0;
    bool failed_ = false;
};

class ByteWriter {
public:
    explicit ByteWriter(size_t capacity) : capacity_(capacity) { bytes_.reserve(capacity); }

    void U8(uint8_t value) { Put(value, 1); }
    void U16(uint16_t value) { Put(value, 2); }
    void U32(uint32_t value) { Put(value, 4); }
    void U64(uint64_t value) { Put(value, 8); }
    // A one-byte length, then the text; a text above 255 bytes fails the writer.
    void Text(const std::string& text);
    void Bytes(std::span<const uint8_t> bytes);

    bool Ok() const { return !failed_; }
    size_t Size() const { return bytes_.size(); }
    size_t Room() const { return capacity_ - bytes_.size(); }
    // The bytes written; empty when any write failed.
    std::vector<uint8_t> Take();

private:
    void Put(uint64_t value, size_t count);
    std::vector<uint8_t> bytes_;
    size_t capacity_;
    bool failed_ = false;
};

}  // namespace net
