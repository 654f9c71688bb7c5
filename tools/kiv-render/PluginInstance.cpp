/*
 * Wraps one loaded VST2 plug-in for an offline render. load opens the shared object through
 * Vst2Host and refuses plug-ins without a 32-bit replacing callback. configure fixes the rate,
 * block size and channel layout. Program, parameters, state and transport are then set before
 * render pushes the audio through in blocks. The rate stored by configure is read later by
 * setTransport, cutoffMap and render, so configure must come first. Names given by the user are
 * matched against the plug-in's own program and parameter lists, fetched afresh on each call, and
 * a failed match comes back as a usage Outcome that lists what exists.
 */
#include "PluginInstance.h"

#include "CommandLine.h"
#include "NameMatcher.h"
#include "ParameterUnits.h"

#include <map>

#include <algorithm>

std::unique_ptr<PluginInstance> PluginInstance::load(const std::string& soPath, Outcome& outcome)
{
    // The outcome is reset to success first, so a caller reusing one Outcome never sees an earlier
    // failure beside a non-null instance.
    outcome = Outcome::done();

    std::string hostError;
    std::unique_ptr<Vst2Host> vst = Vst2Host::load(soPath, hostError);

    if (vst == nullptr)
    {
        outcome = Outcome::failure("cannot load the plug-in '" + soPath + "': " + hostError);
        return nullptr;
    }

    // A plug-in without processReplacing is refused here, before any configuration is attempted.
    if (vst->effect()->processReplacing == nullptr)
    {
        outcome =
            Outcome::failure("the plug-in '" + soPath + "' has no 32-bit processing callback");
        return nullptr;
    }

    return std::unique_ptr<PluginInstance>(new PluginInstance(std::move(vst), soPath));
}

Outcome PluginInstance::configure(double sampleRate, int blockSize, int numChannels)
{
    // These are stored before any check, so a later call such as setTransport, cutoffMap or render
    // uses them even when the channel check below fails.
    rate = sampleRate;
    block = blockSize;
    channels = numChannels;

    // The plug-in is suspended while its rate and block size change; render resumes it before
    // processing.
    vst->suspend();
    vst->setSampleRate(static_cast<float>(sampleRate));
    vst->setBlockSize(blockSize);

    const AEffect* effect = vst->effect();

    // Fewer inputs or outputs than channels is refused, but more is accepted: a 2-in/2-out plug-in
    // configured for mono goes on to the speaker-arrangement request.
    if (effect->numInputs < numChannels || effect->numOutputs < numChannels)
    {
        return Outcome::failure("the plug-in has " + std::to_string(effect->numInputs) +
                                " inputs and " + std::to_string(effect->numOutputs) + " outputs; " +
                                std::to_string(numChannels) + " are needed");
    }

    // Stereo keeps the plug-in's default layout. Only mono asks for a one-speaker arrangement, the
    // same for input and output.
    if (numChannels == 1)
    {
        VstSpeakerArrangement input{};
        VstSpeakerArrangement output{};
        input.type = kSpeakerArrMono;
        input.numChannels = 1;
        input.speakers[0].type = kSpeakerM;
        output = input;

        // The input arrangement travels as the integer argument and the output as the pointer
        // argument; only a return of exactly 1 counts as accepted.
        if (vst->dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&input),
                          &output) != 1)
        {
            return Outcome::failure("the plug-in does not accept a mono (one-in, one-out) layout");
        }
    }

    return Outcome::done();
}

void PluginInstance::setTransport(double tempoBpm, double startPpq)
{
    vst->transport.hasTimeInfo = true;
    vst->transport.playing = true;
    vst->transport.advance = true;
    vst->transport.tempo = tempoBpm;
    vst->transport.ppqPosition = startPpq;
    // Quarter notes are turned into frames as ppq × 60 / bpm seconds × rate: startPpq 8 at 120 bpm
    // and 48000 Hz gives 4 s, or 192000 frames. The time signature is always 4/4.
    vst->transport.samplePosition = startPpq * 60.0 / tempoBpm * rate;
    vst->transport.timeSigNumerator = 4;
    vst->transport.timeSigDenominator = 4;
}

std::vector<std::string> PluginInstance::programNames()
{
    std::vector<std::string> names;

    // Names are pushed in index order, so a vector position equals the program number that
    // setProgram takes.
    for (int i = 0; i < vst->effect()->numPrograms; ++i)
        names.push_back(vst->programName(i));

    return names;
}

std::vector<std::string> PluginInstance::parameterNames()
{
    std::vector<std::string> names;

    // Names are pushed in index order, so a vector position equals the parameter index that
    // setParameter takes.
    for (int i = 0; i < vst->effect()->numParams; ++i)
        names.push_back(vst->parameterName(i));

    return names;
}

Outcome PluginInstance::selectProgram(const std::string& numberOrName)
{
    const std::vector<std::string> names = programNames();
    int index = -1;

    // Text that parses as an integer is always taken as a program number and never matched as a
    // name, so "3" selects program 3 even if another program is named "3".
    if (CommandLine::parseInt(numberOrName, index))
    {
        if (index < 0 || index >= static_cast<int>(names.size()))
        {
            return Outcome::badUsage("program " + numberOrName +
                                     " does not exist; the programs are 0.." +
                                     std::to_string(static_cast<int>(names.size()) - 1));
        }
    }
    else
    {
        index = NameMatcher::find(names, numberOrName);

        if (index < 0)
        {
            std::string list;

            // The usage message lists every program, one per line, as its number and its name.
            for (std::size_t i = 0; i < names.size(); ++i)
                list += "\n  " + std::to_string(i) + "  " + names[i];

            return Outcome::badUsage("unknown program '" + numberOrName +
                                     "'; the programs are:" + list);
        }
    }

    vst->setProgram(index);
    return Outcome::done();
}

Outcome PluginInstance::setParameter(const std::string& name, float value)
{
    // Matching here uses NameMatcher only and takes the value as given; applySetting below also
    // accepts captions and converts units.
    const std::vector<std::string> names = parameterNames();
    const int index = NameMatcher::find(names, name);

    if (index < 0)
    {
        return Outcome::badUsage("unknown parameter '" + name +
                                 "'; the parameters are: " + NameMatcher::listOf(names));
    }

    vst->setParameter(index, value);
    return Outcome::done();
}

Outcome PluginInstance::applySetting(const ParamSetting& setting)
{
    const std::vector<std::string> names = parameterNames();
    const int index = ParameterUnits::find(names, setting.name);

    if (index < 0)
    {
        const std::string closest = ParameterUnits::closestName(names, setting.name);
        return Outcome::badUsage("unknown parameter '" + setting.name + "'" +
                                 (closest.empty() ? "" : " (did you mean '" + closest + "'?)") +
                                 "; the parameters are: " + NameMatcher::listOf(names));
    }

    float value = 0.0f;
    // The cutoff map is passed as a callback, so the measurement in cutoffMap runs only if toValue
    // calls it for this parameter.
    Outcome converted = ParameterUnits::toValue(
        names[static_cast<std::size_t>(index)], setting.value,
        [this]() -> const CutoffMap& { return cutoffMap(); }, value);

    // A failed conversion is returned just as toValue built it, and the parameter is left
    // unchanged.
    if (!converted)
        return converted;

    vst->setParameter(index, value);
    return Outcome::done();
}

const CutoffMap& PluginInstance::cutoffMap()
{
    // This cache is shared by every instance in the process and keyed by plug-in path and sample
    // rate. Two instances of one plug-in at one rate therefore share one measurement.
    static std::map<std::pair<std::string, double>, CutoffMap> measured;
    const auto key = std::make_pair(path, rate);

    if (measured.count(key) == 0)
        measured[key] = CutoffMap::measure(path, rate);

    // The returned reference points into the static map. A std::map does not move its elements
    // when others are inserted, so the reference stays valid for the rest of the process.
    return measured[key];
}

Outcome PluginInstance::setState(const std::vector<std::uint8_t>& chunk)
{
    // Only a plug-in that sets effFlagsProgramChunks is sent a chunk. Any other fails here, before
    // its programs are touched.
    if ((vst->effect()->flags & effFlagsProgramChunks) == 0)
        return Outcome::failure("the plug-in does not take its state as a chunk");

    // The plug-in answers nothing about a chunk it refuses: it keeps its programs and carries
    // on. A name no chunk carries, given to the first program beforehand, tells: a chunk it
    // reads replaces that name with the one it holds.
    // Hosts give program names 24 bytes with the terminator.
    static const char sentinel[] = "\x01kiv-render probe";
    // Program 0 is selected first, so that effSetProgramName renames program 0, which is the
    // program read back after the chunk.
    vst->setProgram(0);
    char name[sizeof(sentinel)];
    // A local copy of the sentinel, terminator included, is what is handed to the plug-in.
    std::copy(std::begin(sentinel), std::end(sentinel), name);
    vst->dispatch(effSetProgramName, 0, 0, name);

    vst->setChunk(chunk);

    // If program 0 still carries the sentinel name, the chunk was not read. Program 0 then keeps
    // that name and stays selected.
    if (vst->programName(0) == sentinel)
        return Outcome::failure("the plug-in does not accept this state: it is damaged, cut "
                                "short or not a state of this plug-in");

    return Outcome::done();
}

std::vector<std::uint8_t> PluginInstance::getState()
{
    return vst->getChunk();
}

std::string PluginInstance::currentProgramName()
{
    return vst->currentProgramName();
}

int PluginInstance::currentProgram()
{
    return vst->program();
}

AudioClip PluginInstance::render(const AudioClip& input, std::size_t tailFrames,
                                 const MidiSchedule* midi, const ProgressCallback& progress)
{
    // The input length plus the tail: 48000 input frames and a 24000-frame tail make 72000 frames.
    const std::size_t total = input.numFrames() + tailFrames;

    // The output starts as the input followed by the tail's silence and is processed in place.
    AudioClip output;
    output.sampleRate = rate;
    // The channel count comes from configure, not from the input. The copy below drops extra input
    // channels, and channels the input lacks stay silent.
    output.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(total, 0.0f));

    for (std::size_t ch = 0; ch < output.channels.size() && ch < input.channels.size(); ++ch)
        std::copy(input.channels[ch].begin(), input.channels[ch].end(),
                  output.channels[ch].begin());

    // This resume pairs with the suspend in configure.
    vst->resume();
    vst->processChannels(
        output.channels, block,
        [&](std::size_t start, int count)
        {
            // Events inside the block's frame range are queued with offsets relative to the block
            // start: an event at frame 1030 in a block starting at 1024 is queued at offset 6.
            if (midi != nullptr)
                for (const MidiSchedule::Event& event :
                     midi->eventsIn(static_cast<std::int64_t>(start), count))
                    vst->queueMidi(static_cast<int>(event.frame - static_cast<std::int64_t>(start)),
                                   event.status, event.data1, event.data2);

            // Each call reports the block's start frame, which never reaches total inside the
            // loop; the call after the loop reports completion.
            if (progress)
                progress(start, total);
        });

    if (progress)
        progress(total, total);

    return output;
}
