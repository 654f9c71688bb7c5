#pragma once

#include "AudioClip.h"
#include "CutoffMap.h"
#include "MidiSchedule.h"
#include "Outcome.h"
#include "RenderOptions.h"
#include "Vst2Host.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/**
    One instance of the plug-in, set up for an offline render: the sample rate, the block
    size and the channel layout (mono runs the plug-in one-in/one-out through
    effSetSpeakerArrangement, stereo keeps its default layout), then state, program and
    parameters by name, and a host transport that plays from a song position at a fixed
    tempo and advances with every block. All talking to the plug-in goes through Vst2Host.

    Errors are answered as an Outcome: an unknown program or parameter name is a usage
    failure (the caller's mistake), everything else a plain failure.
*/
class PluginInstance
{
public:
    static std::unique_ptr<PluginInstance> load(const std::string& soPath, Outcome& outcome);

    /** Must come before anything is processed; numChannels is 1 or 2. */
    Outcome configure(double sampleRate, int blockSize, int numChannels);

    /** The host's transport: playing from `startPpq` at `tempoBpm`, advancing per block. */
    void setTransport(double tempoBpm, double startPpq);

    std::vector<std::string> programNames();
    std::vector<std::string> parameterNames();

    /** A program by number (0-based) or by name (NameMatcher's rules). */
    Outcome selectProgram(const std::string& numberOrName);

    /** Sets one parameter by its host-visible name (NameMatcher's rules) to a 0..1 value. */
    Outcome setParameter(const std::string& name, float value);

    /** Sets one parameter as the user wrote it: by host name or editor caption, to a 0..1
        value, a value in the parameter's unit or a list item (ParameterUnits). An unknown
        name (with the closest known one, if any is close) or value is a usage failure. */
    Outcome applySetting(const ParamSetting& setting);

    /** The cutoff knob's map in hertz at this instance's rate, measured once per plug-in and
        rate in a process. */
    const CutoffMap& cutoffMap();

    Outcome setState(const std::vector<std::uint8_t>& chunk);
    std::vector<std::uint8_t> getState();

    std::string currentProgramName();
    int currentProgram();

    using ProgressCallback = std::function<void(std::size_t framesDone, std::size_t total)>;

    /** Runs `input` followed by `tailFrames` of silence through the plug-in, in blocks of
        the configured size, with the events of `midi` (may be null) queued for the block
        they fall in. The input must have the configured channel count. */
    AudioClip render(const AudioClip& input, std::size_t tailFrames, const MidiSchedule* midi,
                     const ProgressCallback& progress = {});

    Vst2Host& host() { return *vst; }

private:
    PluginInstance(std::unique_ptr<Vst2Host> loaded, std::string soPath)
        : vst(std::move(loaded)), path(std::move(soPath))
    {
    }

    std::unique_ptr<Vst2Host> vst;
    std::string path;
    double rate = 44100.0;
    int block = 512;
    int channels = 2;
};
