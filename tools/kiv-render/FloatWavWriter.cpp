/*
 * Writes a clip as a 32-bit IEEE float WAV: a RIFF header with an 18-byte fmt chunk and a fact
 * chunk that holds the frame count, then the samples interleaved frame by frame. The stream writes
 * are chained with &&, so the first failed write skips the rest and sets "write error".
 */
#include "FloatWavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr std::uint16_t formatIeeeFloat = 3;
constexpr std::uint32_t fmtChunkBytes = 18;
constexpr std::uint32_t factChunkBytes = 4;
// 4 bytes for "WAVE", plus each chunk's 8-byte id and size: 4 + 26 + 12 + 8 = 50 bytes counted in
// the RIFF size ahead of the data.
constexpr std::uint32_t headerBytes = 4 + (8 + fmtChunkBytes) + (8 + factChunkBytes) + 8;
} // namespace

bool FloatWavWriter::write(const AudioClip& clip, juce::OutputStream& stream, std::string& error)
{
    const auto numChannels = static_cast<std::uint32_t>(clip.numChannels());
    const std::uint64_t numFrames = clip.numFrames();
    const std::uint64_t dataBytes = numFrames * numChannels * sizeof(float);
    const auto rate = static_cast<std::uint32_t>(std::lround(clip.sampleRate));

    // The RIFF size field is 32-bit, so header plus data must fit in it. A clip with no channels
    // is refused as well.
    if (numChannels == 0 || dataBytes + headerBytes > std::numeric_limits<std::uint32_t>::max())
    {
        error = "too long for a WAV file (at most 4 GiB)";
        return false;
    }

    // Byte rate and block align follow from 4-byte samples: stereo at 44100 Hz gives 352800 bytes
    // per second and 8 bytes per frame. The trailing 0 short is the fmt extension size, which
    // makes the chunk 18 bytes.
    bool ok = stream.write("RIFF", 4) &&
              stream.writeInt(static_cast<int>(headerBytes + dataBytes)) &&
              stream.write("WAVE", 4) && stream.write("fmt ", 4) &&
              stream.writeInt(static_cast<int>(fmtChunkBytes)) &&
              stream.writeShort(static_cast<short>(formatIeeeFloat)) &&
              stream.writeShort(static_cast<short>(numChannels)) &&
              stream.writeInt(static_cast<int>(rate)) &&
              stream.writeInt(static_cast<int>(std::size_t{rate} * numChannels * sizeof(float))) &&
              stream.writeShort(static_cast<short>(numChannels * sizeof(float))) &&
              stream.writeShort(32) && stream.writeShort(0) && stream.write("fact", 4) &&
              stream.writeInt(static_cast<int>(factChunkBytes)) &&
              stream.writeInt(static_cast<int>(numFrames)) && stream.write("data", 4) &&
              stream.writeInt(static_cast<int>(dataBytes));

    // Interleaved in slices; the file is little-endian.
    constexpr std::size_t sliceFrames = 16384;
    // Slices of 16384 frames keep this buffer small however long the clip is: stereo needs 32768
    // floats, 128 KiB.
    std::vector<float> interleaved;

    for (std::uint64_t start = 0; ok && start < numFrames; start += sliceFrames)
    {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(sliceFrames, numFrames - start));
        interleaved.resize(count * numChannels);

        for (std::size_t i = 0; i < count; ++i)
            for (std::uint32_t ch = 0; ch < numChannels; ++ch)
                interleaved[i * numChannels + ch] = clip.channels[ch][start + i];

        // On little-endian hosts the buffer's bytes are already the file's bytes, so they go out
        // in one write. Big-endian hosts pass each float through writeFloat, which writes
        // little-endian.
        if (juce::ByteOrder::isBigEndian())
            for (const float v : interleaved)
                ok = ok && stream.writeFloat(v);
        else
            ok = stream.write(interleaved.data(), interleaved.size() * sizeof(float));
    }

    if (!ok)
        error = "write error";

    return ok;
}
