/*
 * Gathers everything a render run needs before any plug-in exists, then builds configured plug-in
 * instances from it. load copies the options and reads the input file or synthesises the demo,
 * then reads the MIDI file against the input's rate and the state bytes. load must run before
 * prepareInstance, tailFrames and settingsText, which all read the fields it fills.
 * prepareInstance may be called any number of times; each call loads a fresh instance and applies
 * transport, state, program and parameters in that order.
 */
#include "RenderSession.h"

#include "AudioFileLoader.h"
#include "DemoLoop.h"

#include <juce_core/juce_core.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>

namespace
{
// The highest rate any input may have; it bounds the tail's length in frames.
constexpr double maxInputRateHz = 768000.0;
} // namespace

Outcome RenderSession::load(const RenderOptions& renderOptions, const std::string& plugin)
{
    std::string error;
    options = renderOptions;
    pluginPath = plugin;

    if (!options.inputPath.empty())
    {
        // Input and tail must together fit the sample counts of the audio interfaces (int).
        const auto tailLimit = static_cast<std::size_t>(options.tailSeconds * maxInputRateHz) + 1;
        // tailLimit is the tail in frames at the highest allowed rate, plus one because llround in
        // tailFrames may round up. With a 2 s tail that is 1,536,001 frames, and the input may
        // then hold at most INT_MAX minus that.
        const std::size_t maxFrames = static_cast<std::size_t>(INT_MAX) - tailLimit;

        if (!AudioFileLoader::load(options.inputPath, maxFrames, input, error))
            return Outcome::failure(error);

        // The frame limit above already assumed this cap, so a faster file must be refused here;
        // otherwise tailFrames could exceed tailLimit.
        if (input.sampleRate > maxInputRateHz)
            return Outcome::failure("'" + options.inputPath + "' has a sample rate above 768 kHz");

        inputDescription = juce::File(options.inputPath).getFileName().toStdString();
    }
    else
    {
        // Without an input file the clip is synthesised at demoRate and tempo, and its rate then
        // drives the MIDI timing and every instance just as a file's would.
        input = DemoLoop::render(options.demoRate, options.tempo, demoBars);
        inputDescription = "built-in demo loop (" + std::to_string(demoBars) + " bars)";
    }

    if (!options.midiPath.empty())
    {
        midi = std::make_unique<MidiSchedule>();

        // The MIDI file is read only after the input, because its events are placed at the input's
        // sample rate.
        if (!midi->load(options.midiPath, input.sampleRate, options.tempo, error))
            return Outcome::failure(error);
    }

    if (!options.stateInPath.empty())
    {
        if (!readState(options.stateInPath, state, error))
            return Outcome::failure(error);

        hasState = true;
    }

    return Outcome::done();
}

bool RenderSession::readState(const std::string& path, std::vector<std::uint8_t>& bytes,
                              std::string& error)
{
    // A relative path is resolved against the working directory. The checks that follow give
    // separate messages for a missing file, one that cannot be opened, a failed read and an empty
    // file.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(path);

    if (!file.existsAsFile())
    {
        error = "cannot read state file '" + path + "': no such file";
        return false;
    }

    std::ifstream stream(file.getFullPathName().toStdString(), std::ios::binary);

    // Any failure to open a file that exists is reported as permission denied.
    if (!stream)
    {
        error = "cannot read state file '" + path + "': permission denied";
        return false;
    }

    bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());

    if (stream.bad())
    {
        error = "cannot read state file '" + path + "': read error";
        return false;
    }

    if (bytes.empty())
    {
        error = "state file '" + path + "' is empty";
        return false;
    }

    return true;
}

Outcome RenderSession::prepareInstance(int numChannels, const std::string& program,
                                       std::unique_ptr<PluginInstance>& instance) const
{
    Outcome outcome = Outcome::done();
    // When loading fails, load leaves the reason in outcome and returns null, and that outcome is
    // passed on unchanged.
    instance = PluginInstance::load(pluginPath, outcome);

    if (instance == nullptr)
        return outcome;

    if (outcome = instance->configure(input.sampleRate, options.blockSize, numChannels); !outcome)
        return outcome;

    instance->setTransport(options.tempo, options.startPpq);

    // State goes in before program and parameters, so an explicit program or --param overrides
    // what the state file set. A state failure gets the file's name in front of the plug-in's
    // message.
    if (hasState)
        if (outcome = instance->setState(state); !outcome)
            return Outcome::failure("state file '" + options.stateInPath +
                                    "': " + outcome.message());

    if (!program.empty())
        if (outcome = instance->selectProgram(program); !outcome)
            return outcome;

    for (const ParamSetting& setting : options.params)
        if (outcome = instance->applySetting(setting); !outcome)
            return outcome;

    // With no program and no parameters, this is still the outcome of the last step that
    // succeeded.
    return outcome;
}

std::size_t RenderSession::tailFrames() const
{
    // The tail is rounded to whole frames at the input's rate: a 1.5 s tail at 44.1 kHz gives
    // 66150 frames.
    return static_cast<std::size_t>(std::llround(options.tailSeconds * input.sampleRate));
}

std::string RenderSession::settingsText() const
{
    // The rate is shown without decimals. The tempo is shown with two decimals, then trailing
    // zeros and the point are stripped: "120.00" becomes "120" and "97.50" becomes "97.5".
    std::string text = inputDescription + "  \u00b7  " +
                       juce::String(input.sampleRate, 0).toStdString() + " Hz  \u00b7  " +
                       juce::String(options.tempo, 2)
                           .trimCharactersAtEnd("0")
                           .trimCharactersAtEnd(".")
                           .toStdString() +
                       " bpm";

    if (options.startPpq > 0.0)
        text += " from quarter " + juce::String(options.startPpq, 2).toStdString();

    if (hasState)
        text += "  \u00b7  state: " + juce::File(options.stateInPath).getFileName().toStdString();

    for (const ParamSetting& setting : options.params)
        text += "  \u00b7  " + setting.name + " = " + setting.value;

    if (midi != nullptr)
        text += "  \u00b7  MIDI: " + juce::File(options.midiPath).getFileName().toStdString();

    return text;
}
