/*
 * Builds and checks the framework's state container: the magic "VC2!", a 32-bit little-endian
 * length, the text and a closing zero byte. wrap writes one, with any length field when a
 * malformed case is wanted. chunkOf keeps bytes that already start with the magic and wraps
 * anything else. problemOf returns an empty string only when every check passes.
 */
#include "StateContainer.h"

#include <cstring>

namespace StateContainer
{
std::vector<uint8_t> wrap(const std::string& text)
{
    return wrap(text, static_cast<int32_t>(text.size()));
}

std::vector<uint8_t> wrap(const std::string& text, int32_t lengthField)
{
    std::vector<uint8_t> chunk = {'V', 'C', '2', '!'};
    // A negative field keeps its two's-complement bits, so -1 is written as ff ff ff ff.
    const auto length = static_cast<uint32_t>(lengthField);
    // Least significant byte first: 300 is written as 2c 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
    {
        chunk.push_back(static_cast<uint8_t>(length >> shift));
    }
    chunk.insert(chunk.end(), text.begin(), text.end());
    chunk.push_back(0);
    return chunk;
}

namespace
{
constexpr char magic[4] = {'V', 'C', '2', '!'};
} // namespace

std::vector<uint8_t> chunkOf(const uint8_t* data, std::size_t size)
{
    if (size >= sizeof(magic) && std::memcmp(data, magic, sizeof(magic)) == 0)
    {
        return std::vector<uint8_t>(data, data + size);
    }
    // Empty input is wrapped as an empty text without reading data.
    return wrap(size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size));
}

std::string problemOf(const uint8_t* bytes, std::size_t size)
{
    if (size < headerSize + 1)
    {
        return "the written state is only " + std::to_string(size) + " bytes";
    }
    if (std::memcmp(bytes, magic, sizeof(magic)) != 0)
    {
        return "the written state does not start with the container's magic";
    }
    // Rebuilds the length from bytes 4..7; it must equal the size without the 8-byte header and
    // the final zero.
    uint32_t length = 0;
    for (int i = 3; i >= 0; --i)
    {
        length = (length << 8) | bytes[4 + i];
    }
    if (length != size - 9)
    {
        return "the written length field is not the state's size minus 9";
    }
    if (bytes[size - 1] != 0)
    {
        return "the written state does not end in a zero byte";
    }
    return {};
}
} // namespace StateContainer
