#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The framework's binary container around a state text, as the plug-in writes and reads it:
// the magic "VC2!", the text's length as a 32-bit little-endian field, the text, a zero byte.
namespace StateContainer
{
constexpr std::size_t headerSize = 8;

std::vector<uint8_t> wrap(const std::string& text);
// The same with any length field, for damaged containers.
std::vector<uint8_t> wrap(const std::string& text, int32_t lengthField);

// A stored input as a whole chunk: used as it stands when it starts with the magic, otherwise
// taken as the text and wrapped.
std::vector<uint8_t> chunkOf(const uint8_t* data, std::size_t size);

// What is wrong with the container of a chunk the plug-in wrote (too short, no magic, a length
// field other than the size minus 9, no final zero byte), or empty when nothing is.
std::string problemOf(const uint8_t* bytes, std::size_t size);
} // namespace StateContainer
