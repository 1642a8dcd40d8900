// The packets' byte order is little-endian whatever the machine's.
#include "net/byte_stream.h"

namespace net {

// Runs from the last byte to the first, so the last one ends up highest: bytes 34 12 give 0x12,
// then 0x1234. A count of 0 gives 0.
uint64_t LittleEndian(const uint8_t* at, size_t count)
{
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;)
        value = value << 8 | at[i];
    return value;
}

bool ByteReader::Take(size_t count, const uint8_t*& at)
{
    // Compared with what is left rather than as read_ + count, which could wrap around. read_
    // never passes the size, so the subtraction cannot wrap either.
    if (failed_ || count > bytes_.size() - read_) {
        failed_ = true;
        return false;
    }
    at = bytes_.data() + read_;
    read_ += count;
    return true;
}

bool ByteReader::Text(std::string& text, size_t maxBytes)
{
    uint8_t length = 0;
    const uint8_t* at = nullptr;
    if (!U8(length))
        return false;
    if (length > maxBytes) {
        failed_ = true;
        return false;
    }
    // The caller's text is assigned only after this succeeds, so a failed read leaves it as it
    // was.
    if (!Take(length, at))
        return false;
    text.assign(reinterpret_cast<const char*>(at), length);
    return true;
}

bool ByteReader::Bytes(size_t count, std::span<const uint8_t>& bytes)
{
    const uint8_t* at = nullptr;
    if (!Take(count, at))
        return false;
    bytes = {at, count};
    return true;
}

std::span<const uint8_t> ByteReader::Rest()
{
    if (failed_)
        return {};
    const std::span<const uint8_t> rest = bytes_.subspan(read_);
    // Counts the rest as read, so AtEnd holds afterwards.
    read_ = bytes_.size();
    return rest;
}

void ByteWriter::Put(uint64_t value, size_t count)
{
    // A number that does not fit whole is not written at all, and every later write is then
    // refused too.
    if (failed_ || count > Room()) {
        failed_ = true;
        return;
    }
    for (size_t i = 0; i < count; ++i, value >>= 8)
        bytes_.push_back(static_cast<uint8_t>(value));
}

void ByteWriter::Text(const std::string& text)
{
    if (text.size() > 255) {
        failed_ = true;
        return;
    }
    // If only the length byte fits, it stays in bytes_, but the failure marked by Bytes makes Take
    // return nothing.
    U8(static_cast<uint8_t>(text.size()));
    Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void ByteWriter::Bytes(std::span<const uint8_t> bytes)
{
    if (failed_ || bytes.size() > Room()) {
        failed_ = true;
        return;
    }
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> ByteWriter::Take()
{
    if (failed_)
        return {};
    return std::move(bytes_);
}

}  // namespace net
