#pragma once

#include "AudioClip.h"

#include <juce_core/juce_core.h>

#include <string>

/**
    Writes a 32-bit IEEE float WAV file in the form the format defines for samples that are
    not integer PCM: a `fmt ` chunk of 18 bytes (format 3, with its extension size of 0) and a
    `fact` chunk with the frame count before the data. Readers that check the header (sox
    among them) accept it without a warning; the framework's own writer leaves both out.
    Samples are written as they are, values beyond ±1 included.
*/
class FloatWavWriter
{
public:
    static bool write(const AudioClip& clip, juce::OutputStream& stream, std::string& error);
};
