/*
 * Plays one fuzz input as a script of host actions on a fresh KivCore and reports the first broken
 * promise. runAndCheck reads one action byte per step and step dispatches to helpers that draw
 * their arguments from the same ScriptReader, so each action takes the bytes it needs before the
 * next action byte is read. Host holds what the steps share: the processor, its play head,
 * preallocated audio and MIDI buffers, the last state that passed saveAndReadBack, and the frames
 * processed. Checks run inside the steps that can break them, plus a program-range check after
 * every step.
 */
#include "HostScript.h"

#include "AllocationCounter.h"
#include "KivCore.h"
#include "ScriptPlayHead.h"
#include "ScriptReader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// This is the largest block a script can ask for, and host.audio is made this long so no block
// outgrows it.
constexpr int maxBlockSize = 4095;
// Together with maxEventBytes, this sizes the MIDI space reserved in Host.
constexpr int maxEventsPerBlock = 16;
constexpr int maxEventBytes = 8;
constexpr int maxChunkBytes = 1024;
constexpr int maxNameBytes = 64;
// Bounds one script's work, so that a long input cannot hang the fuzzer by sheer length.
constexpr int maxSteps = 200;
// The limit is 32768 frames, checked before each step. After eight blocks of 4095 frames (32760),
// one more block is still played.
constexpr long maxFramesPerScript = 1 << 15;

// The action is chosen as byte % numActions, and actionNames must list the names in this same
// order.
enum Action
{
    processAction,
    setParameterAction,
    setProgramAction,
    setSampleRateAction,
    setLayoutAction,
    setPlayHeadAction,
    saveAndReadBackAction,
    readEarlierStateAction,
    readBytesAsStateAction,
    renameProgramAction,
    numActions
};

const char* const actionNames[numActions] = {
    "process a block",     "set a parameter", "switch program",     "set sample rate",
    "set bus layout",      "set play head",   "save and read back", "read an earlier state",
    "read bytes as state", "rename a program"};

// Everything one script needs, made before the first step so that the blocks themselves run
// with no allocation of the harness's own inside the counted stretch.
struct Host
{
    // Two channels cover the stereo layout, the widest that setLayout can choose. The MIDI buffer
    // gets room for the most events a block can hold, with 16 bytes per event beyond their data.
    Host() : audio(2, maxBlockSize)
    {
        midi.ensureSize(static_cast<size_t>(maxEventsPerBlock) * (maxEventBytes + 16));
    }

    KivCore core;
    ScriptPlayHead playHead;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    juce::MemoryBlock earlierState;
    // The value stays -1 until a save passes, which readEarlierState takes to mean nothing has
    // been saved yet.
    int programOfEarlierState = -1;
    long framesProcessed = 0;
};

// Fills numSamples samples of the first numChannels channels with one kind of signal per block.
// The noise comes from a linear congruential generator seeded with a script byte plus one
// (1..256). The top 24 bits of each state map onto -1 to just under 1; for example, noise >> 8 of
// 8388608 gives 0.0.
void fillInput(ScriptReader& script, juce::AudioBuffer<float>& audio, int numChannels,
               int numSamples)
{
    static const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    FLT_MAX,
                                    -FLT_MAX,
                                    std::numeric_limits<float>::denorm_min(),
                                    1e30f,
                                    0.0f};
    // The kinds are 0 for silence, 1 for half-level noise, 2 for noise scaled by a script float, 3
    // for noise with hostile values, and anything else for raw script floats in the first 64
    // samples.
    const int kind = script.inRange(0, 4);
    uint32_t noise = script.byte() + 1u;
    const float gain = kind == 2 ? script.anyFloat() : 1.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* samples = audio.getWritePointer(ch);
        for (int i = 0; i < numSamples; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const float white = static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
            switch (kind)
            {
            case 0:
                samples[i] = 0.0f;
                break;
            case 1:
                samples[i] = 0.5f * white;
                break;
            case 2:
                samples[i] = gain * white;
                break;
            case 3:
                // A hostile value replaces the noise when the top four bits of the state are zero,
                // roughly one sample in sixteen, and bits 4 and up pick which of the eight.
                samples[i] = (noise >> 28) == 0 ? hostile[(noise >> 4) % 8] : white;
                break;
            default:
                // Raw floats are read per channel, so a stereo block takes twice as many of them.
                samples[i] = i < 64 ? script.raw<float>() : white;
                break;
            }
        }
    }
}

void fillMidi(ScriptReader& script, juce::MidiBuffer& midi, int numSamples)
{
    midi.clear();
    const int numEvents = script.inRange(0, maxEventsPerBlock);
    for (int e = 0; e < numEvents; ++e)
    {
        uint8_t bytes[maxEventBytes] = {};
        const int numBytes = script.inRange(1, maxEventBytes);
        const uint8_t kind = script.byte();
        for (int b = 0; b < numBytes; ++b)
        {
            bytes[b] = script.byte();
        }
        // Mostly controllers and notes, so that learning and triggering are reached often.
        if (kind % 4 == 1)
        {
            // When kind % 4 is 1 or 2, the first byte keeps its low nibble and gets a controller
            // or note-on status; for example, kind 5 and 0x37 give 0xb7. Kinds 0 and 3 leave the
            // bytes raw.
            bytes[0] = static_cast<uint8_t>(0xb0 | (bytes[0] & 0x0f));
        }
        else if (kind % 4 == 2)
        {
            bytes[0] = static_cast<uint8_t>(0x90 | (bytes[0] & 0x0f));
        }
        const int position =
            (kind & 0x80) != 0 ? script.anyInt() : script.inRange(0, std::max(numSamples - 1, 0));
        midi.addEvent(bytes, numBytes, position);
    }
}

std::string processBlock(ScriptReader& script, Host& host)
{
    const int numSamples = script.inRange(0, maxBlockSize);
    // After setLayout, both sides are stereo or mono, so this never exceeds the two channels of
    // host.audio.
    const int numChannels =
        std::max(host.core.getTotalNumInputChannels(), host.core.getTotalNumOutputChannels());
    fillInput(script, host.audio, numChannels, numSamples);
    fillMidi(script, host.midi, numSamples);
    // The block wraps host.audio's own channel pointers, so no sample memory is allocated or
    // copied.
    juce::AudioBuffer<float> block(host.audio.getArrayOfWritePointers(), numChannels, numSamples);
    host.framesProcessed += numSamples;

    // Only the processBlock call is counted, and only on this thread, so filling the input and
    // MIDI above is not part of the check.
    const long allocationsBefore = AllocationCounter::countOnThisThread();
    host.core.processBlock(block, host.midi);
    const long allocations = AllocationCounter::countOnThisThread() - allocationsBefore;
    if (allocations != 0)
    {
        return "processing allocated " + std::to_string(allocations) + " times";
    }
    // Every sample leaving the processor must be finite whatever went in, and the first that is
    // not is reported.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* samples = block.getReadPointer(ch);
        for (int i = 0; i < numSamples; ++i)
        {
            if (!std::isfinite(samples[i]))
            {
                return "channel " + std::to_string(ch) + " sample " + std::to_string(i) + " of " +
                       std::to_string(numSamples) + " is " + std::to_string(samples[i]);
            }
        }
    }
    return {};
}

// Saves, reads the same bytes straight back and saves again. The current program must survive the
// read and the second save must equal the first byte for byte. Only a state that passes both
// checks becomes the one that readEarlierState reads later.
std::string saveAndReadBack(Host& host)
{
    juce::MemoryBlock saved;
    host.core.getStateInformation(saved);
    const int program = host.core.getCurrentProgram();
    host.core.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    if (host.core.getCurrentProgram() != program)
    {
        return "reading the saved state back moved program " + std::to_string(program) + " to " +
               std::to_string(host.core.getCurrentProgram());
    }
    juce::MemoryBlock again;
    host.core.getStateInformation(again);
    if (!(again == saved))
    {
        return "saving after reading the saved state back gives other bytes";
    }
    host.earlierState = saved;
    host.programOfEarlierState = program;
    return {};
}

std::string readEarlierState(Host& host)
{
    if (host.programOfEarlierState < 0)
    {
        return {};
    }
    // Steps since the save may have changed the program, parameters, rate or layout, yet the saved
    // program must still come back.
    host.core.setStateInformation(host.earlierState.getData(),
                                  static_cast<int>(host.earlierState.getSize()));
    if (host.core.getCurrentProgram() != host.programOfEarlierState)
    {
        return "a state saved with program " + std::to_string(host.programOfEarlierState) +
               " read back with program " + std::to_string(host.core.getCurrentProgram());
    }
    return {};
}

void readBytesAsState(ScriptReader& script, Host& host)
{
    const int size = script.inRange(0, maxChunkBytes);
    std::vector<uint8_t> chunk;
    // A container header with a length that fits, unless the script asks for raw bytes.
    const bool wrap = script.byte() % 4 != 0;
    if (wrap)
    {
        const uint32_t length = static_cast<uint32_t>(size);
        chunk = {'V',
                 'C',
                 '2',
                 '!',
                 static_cast<uint8_t>(length),
                 static_cast<uint8_t>(length >> 8),
                 static_cast<uint8_t>(length >> 16),
                 static_cast<uint8_t>(length >> 24)};
    }
    for (int i = 0; i < size; ++i)
    {
        chunk.push_back(script.byte());
    }
    if (wrap)
    {
        chunk.push_back(0);
    }
    // An unwrapped chunk of zero bytes hands over a null pointer with size 0.
    host.core.setStateInformation(chunk.empty() ? nullptr : chunk.data(),
                                  static_cast<int>(chunk.size()));
}

void setLayout(ScriptReader& script, Host& host)
{
    // Input and output get the same set: stereo for an even byte, mono for an odd one. Whether the
    // processor accepts the layout is not checked.
    const auto set =
        script.byte() % 2 == 0 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    host.core.setBusesLayout(layout);
}

void renameProgram(ScriptReader& script, Host& host)
{
    // Any int is allowed, so negative and out-of-range program numbers reach changeProgramName.
    const int program = script.anyInt();
    // As the host's request hands it over: a zero-terminated byte string.
    char name[maxNameBytes + 1] = {};
    const int length = script.inRange(0, maxNameBytes);
    // The buffer is zeroed and one byte longer than the longest name, so the text always ends by
    // index 64. A zero byte from the script ends it sooner.
    for (int i = 0; i < length; ++i)
    {
        name[i] = static_cast<char>(script.byte());
    }
    host.core.changeProgramName(program, juce::String(juce::CharPointer_ASCII(name)));
}

// Only processBlock, saveAndReadBack and readEarlierState can report a problem; the other actions
// only feed the processor.
std::string step(ScriptReader& script, Host& host, int action)
{
    switch (action)
    {
    case processAction:
        return processBlock(script, host);
    case setParameterAction:
    {
        const int index = script.anyInt();
        host.core.setParameter(index, script.anyFloat());
        return {};
    }
    case setProgramAction:
        host.core.setCurrentProgram(script.anyInt());
        return {};
    case setSampleRateAction:
    {
        const double rate = script.anyDouble();
        host.core.setRateAndBufferSizeDetails(rate, script.inRange(0, maxBlockSize));
        return {};
    }
    case setLayoutAction:
        setLayout(script, host);
        return {};
    case setPlayHeadAction:
        // Byte values divisible by five (52 of 256) leave no play head. The rest first load a
        // position record from the script into host.playHead.
        if (script.byte() % 5 == 0)
        {
            host.core.setPlayHead(nullptr);
        }
        else
        {
            host.playHead.readFrom(script);
            host.core.setPlayHead(&host.playHead);
        }
        return {};
    case saveAndReadBackAction:
        return saveAndReadBack(host);
    case readEarlierStateAction:
        return readEarlierState(host);
    case readBytesAsStateAction:
        readBytesAsState(script, host);
        return {};
    case renameProgramAction:
        renameProgram(script, host);
        return {};
    // This case is not reached through runAndCheck, which picks the action as a byte modulo
    // numActions.
    default:
        return {};
    }
}
} // namespace

namespace HostScript
{
std::string runAndCheck(const uint8_t* data, std::size_t size)
{
    ScriptReader script(data, size);
    Host host;
    // The script ends at the first of these: maxSteps steps, the end of the input, or
    // maxFramesPerScript frames.
    for (int n = 0; n < maxSteps && !script.atEnd() && host.framesProcessed < maxFramesPerScript;
         ++n)
    {
        const int action = script.byte() % numActions;
        auto problem = step(script, host, action);
        const int program = host.core.getCurrentProgram();
        // The program range is checked only when the step found nothing itself, so the step's own
        // problem is the one reported.
        if (problem.empty() && (program < 0 || program >= KivCore::numPrograms))
        {
            problem = "the current program is " + std::to_string(program);
        }
        if (!problem.empty())
        {
            return "step " + std::to_string(n) + " (" + actionNames[action] + "): " + problem;
        }
    }
    // host.playHead is declared after core, so it is destroyed first. Clearing the pointer keeps
    // core from holding its address once the script has passed.
    host.core.setPlayHead(nullptr);
    return {};
}
} // namespace HostScript
