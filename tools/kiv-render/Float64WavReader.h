#pragma once

#include "AudioClip.h"

#include <string>

/**
    Reads a WAV file of 64-bit IEEE float samples (format 3, or the extensible format with the
    float sub-format), which the framework's WAV reader refuses. Samples are converted to
    32-bit float. `read` answers false without a message when the file is not such a WAV
    file (another reader may take it), and false with a message when it is one but is
    damaged or longer than `maxFrames`.
*/
class Float64WavReader
{
public:
    static bool read(const std::string& path, std::size_t maxFrames, AudioClip& clip,
                     std::string& error);
};
