/*
 * Writes an AudioClip as WAV, AIFF or FLAC to a caller's stream. `formatFor` picks the format from
 * the file extension, `checkBits` names the sample sizes each format allows, and `write` does the
 * encoding. For 32-bit WAV, `write` hands off to FloatWavWriter. Every other case uses the
 * framework's writers.
 */
#include "AudioFileWriter.h"

#include "FloatWavWriter.h"
#include "NonOwningOutputStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

bool AudioFileWriter::formatFor(const std::string& path, Format& format)
{
    // The extension is lowercased first, so "MIX.WAV" and "mix.Aiff" are both recognised.
    const juce::String extension = juce::File(path).getFileExtension().toLowerCase();

    if (extension == ".wav")
        format = Format::wav;
    else if (extension == ".flac")
        format = Format::flac;
    else if (extension == ".aif" || extension == ".aiff")
        format = Format::aiff;
    else
        return false;

    return true;
}

// Returns an empty string when the size is allowed, and otherwise a message. For example, 32 bits
// gives "" for WAV but "FLAC holds 16 or 24 bits" for FLAC.
std::string AudioFileWriter::checkBits(Format format, int bits)
{
    if (format == Format::wav)
        return (bits == 16 || bits == 24 || bits == 32) ? "" : "WAV holds 16, 24 or 32 bits";

    if (bits == 16 || bits == 24)
        return "";

    return format == Format::flac ? "FLAC holds 16 or 24 bits" : "AIFF holds 16 or 24 bits";
}

bool AudioFileWriter::write(const AudioClip& clip, Format format, int bits,
                            juce::OutputStream& stream, std::string& error)
{
    if (format == Format::wav && bits == 32)
        return FloatWavWriter::write(clip, stream, error);

    std::unique_ptr<juce::AudioFormat> audioFormat;

    if (format == Format::wav)
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    else if (format == Format::flac)
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        audioFormat = std::make_unique<juce::AiffAudioFormat>();

    const auto numChannels = static_cast<unsigned int>(clip.numChannels());
    // The framework's writer takes charge of the stream it is handed, so it gets a new wrapper
    // object rather than the caller's stream.
    std::unique_ptr<juce::AudioFormatWriter> writer(audioFormat->createWriterFor(
        new NonOwningOutputStream(stream), clip.sampleRate, numChannels, bits, {}, 0));

    if (writer == nullptr)
    {
        error = "the " + audioFormat->getFormatName().toStdString() + " writer refuses " +
                std::to_string(numChannels) + " channels of " + std::to_string(bits) + " bits at " +
                std::to_string(static_cast<int>(clip.sampleRate)) + " Hz";
        return false;
    }

    // In slices, so that the writer's conversion buffer stays small for long files.
    constexpr std::size_t sliceFrames = 65536;
    std::vector<const float*> pointers(numChannels);

    // For example, 150000 frames are written as slices of 65536, 65536 and 18928. An empty clip
    // writes only the header.
    for (std::size_t start = 0; start < clip.numFrames(); start += sliceFrames)
    {
        const auto count = std::min(sliceFrames, clip.numFrames() - start);

        for (std::size_t ch = 0; ch < numChannels; ++ch)
            pointers[ch] = clip.channels[ch].data() + start;

        if (!writer->writeFromFloatArrays(pointers.data(), static_cast<int>(numChannels),
                                          static_cast<int>(count)))
        {
            error = "write error";
            return false;
        }
    }

    writer.reset(); // writes the final header sizes
    return true;
}
