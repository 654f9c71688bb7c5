#pragma once

#include "AudioClip.h"

#include <juce_core/juce_core.h>

#include <string>

/**
    Writes an AudioClip in the format its file name's extension names: `.wav` (16- or 24-bit
    integer PCM, or 32-bit IEEE float written by FloatWavWriter), `.flac` (16 or 24 bits) or
    `.aif`/`.aiff` (16 or 24 bits), through the framework's writers. Integer formats clip
    values beyond ±1 to full scale; float keeps them. The stream is not taken over; the
    caller checks it and closes it.
*/
class AudioFileWriter
{
public:
    enum class Format
    {
        wav,
        flac,
        aiff
    };

    /** The format for a file name; false for an extension none of the writers has. */
    static bool formatFor(const std::string& path, Format& format);

    /** Empty when the format holds `bits`, else the reason it does not. */
    static std::string checkBits(Format format, int bits);

    /** The bits used when none are asked for: 32-bit float WAV, 24 bits otherwise. */
    static int defaultBits(Format format) { return format == Format::wav ? 32 : 24; }

    static bool write(const AudioClip& clip, Format format, int bits, juce::OutputStream& stream,
                      std::string& error);
};
