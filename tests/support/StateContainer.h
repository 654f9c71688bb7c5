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
} // namespace StateContainer
