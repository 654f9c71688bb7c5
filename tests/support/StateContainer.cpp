#include "StateContainer.h"

namespace StateContainer
{
std::vector<uint8_t> wrap(const std::string& text)
{
    return wrap(text, static_cast<int32_t>(text.size()));
}

std::vector<uint8_t> wrap(const std::string& text, int32_t lengthField)
{
    std::vector<uint8_t> chunk = {'V', 'C', '2', '!'};
    const auto length = static_cast<uint32_t>(lengthField);
    for (int shift = 0; shift < 32; shift += 8)
    {
        chunk.push_back(static_cast<uint8_t>(length >> shift));
    }
    chunk.insert(chunk.end(), text.begin(), text.end());
    chunk.push_back(0);
    return chunk;
}
} // namespace StateContainer
