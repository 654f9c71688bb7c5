/*
 * Reads 64-bit float WAV files by walking the RIFF chunk list itself. It checks the RIFF/WAVE
 * header, reads the fmt chunk to confirm IEEE float at 64 bits, and at the data chunk converts the
 * interleaved doubles into the clip's per-channel float vectors. Files of any other kind return
 * false with error untouched, so the caller can try another reader. error is set only for a bad
 * channel count or too many frames.
 */
#include "Float64WavReader.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace
{
constexpr int formatIeeeFloat = 3;
constexpr int formatExtensible = 0xfffe;
constexpr int bitsPerSample = 64;
} // namespace

bool Float64WavReader::read(const std::string& path, std::size_t maxFrames, AudioClip& clip,
                            std::string& error)
{
    // A relative path is taken from the current working directory.
    juce::FileInputStream in(juce::File::getCurrentWorkingDirectory().getChildFile(path));
    char id[4] = {};

    if (!in.openedOk() || in.read(id, 4) != 4 || std::memcmp(id, "RIFF", 4) != 0)
        return false;

    // The RIFF size is skipped; the chunk sizes and the stream's length limit the reading instead.
    in.readInt();

    if (in.read(id, 4) != 4 || std::memcmp(id, "WAVE", 4) != 0)
        return false;

    int numChannels = 0;
    double rate = 0.0;
    bool isFloat64 = false;

    while (!in.isExhausted())
    {
        if (in.read(id, 4) != 4)
            return false;

        // Chunk sizes are unsigned 32-bit values. An odd-sized chunk is followed by a pad byte, so
        // a 17-byte chunk advances 18 bytes.
        const auto size = static_cast<juce::int64>(static_cast<juce::uint32>(in.readInt()));
        const juce::int64 next = in.getPosition() + size + (size & 1);

        if (std::memcmp(id, "fmt ", 4) == 0 && size >= 16)
        {
            const int format = static_cast<unsigned short>(in.readShort());
            numChannels = in.readShort();
            rate = static_cast<double>(in.readInt());
            // Byte rate and block align are not needed, since the frame size follows from the
            // channel count and 64-bit samples.
            in.readInt();
            in.readShort();
            const int bits = in.readShort();
            int subFormat = format;

            if (format == formatExtensible && size >= 40)
            {
                in.skipNextBytes(8); // extension size, valid bits, channel mask
                // The first two bytes of the sub-format GUID hold the format code.
                subFormat = static_cast<unsigned short>(in.readShort());
            }

            isFloat64 = subFormat == formatIeeeFloat && bits == bitsPerSample;

            // A fmt chunk that is not 64-bit float ends the attempt without a message, leaving the
            // file to another reader.
            if (!isFloat64)
                return false;
        }
        else if (std::memcmp(id, "data", 4) == 0)
        {
            // A data chunk met before any fmt chunk counts as not this format.
            if (!isFloat64)
                return false;

            if ((numChannels != 1 && numChannels != 2) || !(rate > 0.0))
            {
                error = "'" + path + "' has " + std::to_string(numChannels) +
                        " channels; only mono and stereo files are supported";
                return false;
            }

            // A truncated file is read as far as it goes: a declared size past the stream's end is
            // cut to the bytes present, and the integer division drops a partial last frame.
            const auto available = std::min(size, in.getTotalLength() - in.getPosition());
            const auto numFrames = static_cast<std::size_t>(available) / sizeof(double) /
                                   static_cast<std::size_t>(numChannels);

            if (numFrames > maxFrames)
            {
                error = "'" + path + "' is too long (" + std::to_string(numFrames) + " frames)";
                return false;
            }

            clip.sampleRate = rate;
            clip.channels.assign(static_cast<std::size_t>(numChannels),
                                 std::vector<float>(numFrames));

            // Samples are interleaved frame by frame, so each frame's channels are read in turn;
            // readDouble reads them little-endian.
            for (std::size_t i = 0; i < numFrames; ++i)
                for (auto& channel : clip.channels)
                    channel[i] = static_cast<float>(in.readDouble());

            return true;
        }

        if (!in.setPosition(next))
            return false;
    }

    // Reaching the end without a data chunk means the file has no samples to read.
    return false;
}
