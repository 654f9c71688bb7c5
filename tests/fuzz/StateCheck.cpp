/*
 * Checks one state-fuzzer input against a KivCore and returns an empty text when every promise
 * holds, else what broke. applyAndCheck wraps the bytes with StateContainer::chunkOf and loads
 * them. It then writes the state, checks its container, loads it back and writes it again; the two
 * writes must match byte for byte, and one short block is processed last. loadProblem clears the
 * core's change flag before each load and reads it afterwards, a posted change marking the load as
 * accepted. It applies bankProblem after every load and liveProgramProblem only after accepted
 * ones.
 */
#include "StateCheck.h"

#include "BitsOf.h"
#include "CoreSnapshot.h"
#include "KivCore.h"
#include "StateContainer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr std::size_t containerHeaderSize = StateContainer::headerSize;
constexpr int numCheckFrames = 32;

// The two states' texts around the first byte where they differ.
std::string firstDifference(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto* x = static_cast<const char*>(a.getData());
    const auto* y = static_cast<const char*>(b.getData());
    // Both states start with the container header, so the scan begins after it and stops at the
    // first differing byte or the end of the shorter state. The excerpt runs from 60 bytes before
    // that point to 60 after, clamped to the header and to each size; a difference at header + 100
    // shows header + 40 to header + 160.
    std::size_t at = containerHeaderSize;
    while (at < a.getSize() && at < b.getSize() && x[at] == y[at])
        ++at;
    const std::size_t from = at > containerHeaderSize + 60 ? at - 60 : containerHeaderSize;
    const auto excerpt = [from](const char* text, std::size_t size)
    { return std::string(text + std::min(from, size), text + std::min(from + 120, size)); };
    return "  first: ..." + excerpt(x, a.getSize()) + "\n  then:  ..." + excerpt(y, b.getSize());
}

// What holds after any load, accepted or not.
std::string bankProblem(KivCore& core)
{
    const int current = core.getCurrentProgram();
    if (current < 0 || current >= KivCore::numPrograms)
        return "current program " + std::to_string(current);
    for (int p = 0; p < KivCore::numPrograms; ++p)
    {
        for (int i = 0; i < Parameters::numParameters; ++i)
        {
            const float value = core.programs[p].values[i].load();
            if (!std::isfinite(value))
                return "program " + std::to_string(p) + " stores a non-finite value for " +
                       std::to_string(i);
        }
        // Controller bindings must be identical in every program, with program 0 as the reference,
        // so no load can leave one program with a binding of its own.
        for (int c = 0; c < ProgramSlot::numControllers; ++c)
        {
            if (core.programs[p].controllerMap[c].load() !=
                core.programs[0].controllerMap[c].load())
                return "program " + std::to_string(p) + " has its own binding of controller " +
                       std::to_string(c);
        }
    }
    return {};
}

// After an accepted load the engine runs the current program as stored.
std::string liveProgramProblem(KivCore& core)
{
    const int current = core.getCurrentProgram();
    for (int i = 0; i < Parameters::numParameters; ++i)
    {
        const float live = core.params[i].load();
        const float stored = core.programs[current].values[i].load();
        if (bitsOf(live) != bitsOf(stored))
            return "parameter " + std::to_string(i) + " runs at " + std::to_string(live) +
                   " but the current program stores " + std::to_string(stored);
    }
    return {};
}

// Reads the chunk and checks what the load did. A rejected chunk (it posts no change message)
// changes nothing at all: the current program stays, and the engine keeps running it.
std::string loadProblem(KivCore& core, const void* data, int size, bool& accepted)
{
    // Clears a change left pending by earlier calls, so the flag read after the load reflects this
    // load alone.
    core.takeChangePending();
    const auto before = CoreSnapshot::of(core);
    const int programBefore = core.getCurrentProgram();
    core.setStateInformation(data, size);
    accepted = core.takeChangePending();
    if (auto problem = bankProblem(core); !problem.empty())
        return problem;
    if (accepted)
        return liveProgramProblem(core);
    // The current program is checked on its own first, since the snapshot comparison below leaves
    // it out.
    if (core.getCurrentProgram() != programBefore)
        return "a rejected state moved the current program from " + std::to_string(programBefore) +
               " to " + std::to_string(core.getCurrentProgram());
    if (!CoreSnapshot::of(core).sameExceptCurrentProgram(before))
        return "a rejected state changed the bank or the engine's values";
    return {};
}
} // namespace

namespace StateCheck
{
std::string applyAndCheck(KivCore& core, const uint8_t* data, std::size_t size)
{
    // Inputs whose chunk, container header and one more byte included, would not fit the int size
    // that setStateInformation takes are skipped and count as passing.
    if (size > static_cast<std::size_t>(INT_MAX) - containerHeaderSize - 1)
        return {};

    std::vector<uint8_t> chunk = StateContainer::chunkOf(data, size);
    bool accepted = false;
    // An empty chunk is passed as a null pointer with size 0.
    if (auto problem = loadProblem(core, chunk.empty() ? nullptr : chunk.data(),
                                   static_cast<int>(chunk.size()), accepted);
        !problem.empty())
        return "after reading the input: " + problem;

    juce::MemoryBlock written;
    core.getStateInformation(written);
    if (auto problem = StateContainer::problemOf(static_cast<const uint8_t*>(written.getData()),
                                                 written.getSize());
        !problem.empty())
        return problem;

    // Remembered before the reload, which must keep the same current program.
    const int current = core.getCurrentProgram();
    if (auto problem =
            loadProblem(core, written.getData(), static_cast<int>(written.getSize()), accepted);
        !problem.empty())
        return "after reading the written state back: " + problem;
    if (!accepted)
        return "the state the processor wrote itself was rejected";
    if (core.getCurrentProgram() != current)
        return "the current program changed from " + std::to_string(current) + " to " +
               std::to_string(core.getCurrentProgram()) + " on reading the written state";

    juce::MemoryBlock rewritten;
    core.getStateInformation(rewritten);
    // A second write after reading back must reproduce the first byte for byte; otherwise the
    // texts around the first difference are reported.
    if (!(rewritten == written))
        return "reading the written state back and writing it again changes it:\n" +
               firstDifference(written, rewritten);

    // Whatever the values are, the engine must run on them (the sanitizers watch the rest).
    juce::AudioBuffer<float> buffer(2, numCheckFrames);
    // The left channel alternates +0.5 and -0.5 each frame and the right holds 0.25; no MIDI is
    // sent and the output is not checked.
    for (int n = 0; n < numCheckFrames; ++n)
    {
        buffer.setSample(0, n, n % 2 == 0 ? 0.5f : -0.5f);
        buffer.setSample(1, n, 0.25f);
    }
    juce::MidiBuffer midi;
    core.processBlock(buffer, midi);
    return {};
}
} // namespace StateCheck
