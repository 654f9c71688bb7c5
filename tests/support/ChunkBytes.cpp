/*
 * Test helpers that turn state chunks into char vectors and back. wrap hands the work to
 * StateContainer and copies its unsigned bytes into chars, of copies whatever getStateInformation
 * writes, and textOf strips the 8-byte header and the trailing zero.
 */
#include "ChunkBytes.h"

#include "KivCore.h"
#include "StateContainer.h"

namespace ChunkBytes
{
std::vector<char> wrap(const std::string& xml)
{
    return wrap(xml, static_cast<juce::int32>(xml.size()));
}

std::vector<char> wrap(const std::string& xml, juce::int32 lengthField)
{
    const auto bytes = StateContainer::wrap(xml, lengthField);
    return std::vector<char>(bytes.begin(), bytes.end());
}

std::vector<char> of(KivCore& core)
{
    juce::MemoryBlock block;
    core.getStateInformation(block);
    const auto* data = static_cast<const char*>(block.getData());
    return std::vector<char>(data, data + block.getSize());
}

std::string textOf(const std::vector<char>& chunk)
{
    // Anything shorter than the header plus the final zero gives an empty text instead of reading
    // out of range.
    if (chunk.size() < 9)
    {
        return {};
    }
    return std::string(chunk.data() + 8, chunk.size() - 9);
}

std::string stateText(const std::string& rootAttributes, const std::string& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <kiv" + rootAttributes + ">" + children +
           "</kiv>";
}
} // namespace ChunkBytes
