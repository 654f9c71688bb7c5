#include "RenderInputCheck.h"

#include "AudioFileLoader.h"
#include "MidiSchedule.h"

#include <juce_core/juce_core.h>

#include <climits>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace
{
// The framework picks the audio reader by the file's extension, as it does for the tool's
// users, so the scratch file is named after what the bytes claim to be: a FLAC or AIFF header
// gets its own extension, anything else is offered to the WAV reader (which also reads RF64 and
// broadcast WAV). The MIDI reader ignores the name.
juce::File scratchFile(const uint8_t* data, std::size_t size)
{
    const auto startsWith = [data, size](const char* magic)
    { return size >= 4 && std::memcmp(data, magic, 4) == 0; };
    const char* extension = startsWith("fLaC") ? ".flac" : startsWith("FORM") ? ".aiff" : ".wav";
    return juce::File::getSpecialLocation(juce::File::tempDirectory)
        .getChildFile("kiv-render-input-" + juce::String(static_cast<int>(::getpid())) + extension);
}

std::string audioProblem(const std::string& path)
{
    AudioClip clip;
    std::string error;
    if (!AudioFileLoader::load(path, RenderInputCheck::maxFrames(), clip, error))
    {
        return error.empty() ? "the audio loader refused the file without a message" : "";
    }
    if (clip.numChannels() != 1 && clip.numChannels() != 2)
    {
        return "the audio loader accepted " + std::to_string(clip.numChannels()) + " channels";
    }
    for (const auto& channel : clip.channels)
    {
        if (channel.size() != clip.numFrames())
        {
            return "the audio loader gave channels of different lengths";
        }
    }
    if (clip.numFrames() > RenderInputCheck::maxFrames())
    {
        return "the audio loader accepted more frames than allowed";
    }
    if (!(clip.sampleRate > 0.0) || !std::isfinite(clip.sampleRate))
    {
        return "the audio loader accepted the sample rate " + std::to_string(clip.sampleRate);
    }
    return {};
}

std::string midiProblem(const std::string& path)
{
    MidiSchedule schedule;
    std::string error;
    if (!schedule.load(path, 44100.0, 120.0, error))
    {
        return error.empty() ? "the MIDI loader refused the file without a message" : "";
    }
    const auto& events = schedule.events();
    for (std::size_t i = 1; i < events.size(); ++i)
    {
        if (events[i].frame < events[i - 1].frame)
        {
            return "the MIDI loader gave events out of order";
        }
    }
    return {};
}
} // namespace

namespace RenderInputCheck
{
std::size_t maxFrames()
{
    // As RenderSession allows it with no tail: the frame count of input and tail must fit an
    // int.
    return static_cast<std::size_t>(INT_MAX) - 1;
}

std::string loadAndCheck(const uint8_t* data, std::size_t size)
{
    const auto file = scratchFile(data, size);
    if (!file.replaceWithData(data, size) && size > 0)
    {
        return {};
    }
    const std::string path = file.getFullPathName().toStdString();
    auto problem = audioProblem(path);
    if (!problem.empty())
    {
        problem = "as audio: " + problem;
    }
    else if (problem = midiProblem(path); !problem.empty())
    {
        problem = "as MIDI: " + problem;
    }
    file.deleteFile();
    return problem;
}
} // namespace RenderInputCheck
