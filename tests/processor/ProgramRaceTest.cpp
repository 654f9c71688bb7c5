// Program switches and state loads on a host thread racing the audio thread's sample-rate step,
// which re-applies the live program. However they interleave, no slot may ever hold a value
// that nobody stored there, and once both threads are done the engine runs the live slot.

#include "KivCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace
{
constexpr int numRuns = 300;
constexpr int numOperationsPerRun = 60;

// A value no other slot or parameter holds, so a value found in the wrong place is seen.
float ownValue(int program, int index)
{
    return static_cast<float>(program * Parameters::numParameters + index + 1) / 1000.0f;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// What is wrong with the bank and the engine once both threads are done, or an empty text.
std::string problemAfterRace(KivCore& core)
{
    for (int program = 0; program < KivCore::numPrograms; ++program)
    {
        for (int index = 0; index < Parameters::numParameters; ++index)
        {
            // Every switch stores 0 for Midi Learn, which is not part of a program's content.
            const float expected = index == Parameters::midiLearn ? 0.0f : ownValue(program, index);
            const float stored = core.programs[program].values[index].load();
            if (!sameBits(stored, expected))
            {
                return "slot " + std::to_string(program) + " parameter " + std::to_string(index) +
                       " holds " + std::to_string(stored) + ", stored was " +
                       std::to_string(expected);
            }
        }
    }
    const int live = core.getCurrentProgram();
    for (int index = 0; index < Parameters::numParameters; ++index)
    {
        const float running = core.params[index].load();
        const float stored = core.programs[live].values[index].load();
        if (!sameBits(running, stored))
        {
            return "the engine runs " + std::to_string(running) + " for parameter " +
                   std::to_string(index) + " while the live slot " + std::to_string(live) +
                   " holds " + std::to_string(stored);
        }
    }
    return {};
}
} // namespace

TEST(ProgramRaceTest, SwitchesAndStateLoadsRacingTheSampleRateStepCorruptNoSlot)
{
    std::mt19937 random(20240611u);
    for (int run = 0; run < numRuns; ++run)
    {
        KivCore core;
        core.setRateAndBufferSizeDetails(44100.0, 512);
        for (int program = 0; program < KivCore::numPrograms; ++program)
        {
            for (int index = 0; index < Parameters::numParameters; ++index)
            {
                core.programs[program].values[index].store(
                    index == Parameters::midiLearn ? 0.0f : ownValue(program, index));
            }
        }
        core.setCurrentProgram(0);
        // The same bank as a state chunk, to load while the audio thread runs.
        juce::MemoryBlock bank;
        core.getStateInformation(bank);

        std::uint32_t seed = random();
        std::atomic<int> ready{0};
        std::thread audio(
            [&core, &ready]
            {
                ready.fetch_add(1);
                while (ready.load() < 2)
                {
                }
                // A block without samples runs the sample-rate step alone; the rate alternates so
                // that every block runs it.
                juce::AudioBuffer<float> buffer(2, 0);
                juce::MidiBuffer midi;
                for (int block = 0; block < numOperationsPerRun; ++block)
                {
                    core.setRateAndBufferSizeDetails(block % 2 == 0 ? 48000.0 : 44100.0, 512);
                    core.processBlock(buffer, midi);
                }
            });
        ready.fetch_add(1);
        while (ready.load() < 2)
        {
        }
        std::mt19937 hostRandom(seed);
        for (int operation = 0; operation < numOperationsPerRun; ++operation)
        {
            if (operation % 10 == 9)
            {
                core.setStateInformation(bank.getData(), static_cast<int>(bank.getSize()));
            }
            else
            {
                core.setCurrentProgram(static_cast<int>(hostRandom() % KivCore::numPrograms));
            }
        }
        audio.join();

        const std::string problem = problemAfterRace(core);
        ASSERT_EQ(problem, "") << "run " << run;
    }
}
