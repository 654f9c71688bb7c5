// The host's threads and the audio thread at once: parameter, program, name and state calls
// while blocks with MIDI are processed, then a look at the state they leave behind. Data races
// themselves are the ThreadSanitizer stage's business (tests/stress, through the plug-in's
// binary interface); this program is not built with it.

#include "ChunkBytes.h"
#include "KivCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>

namespace
{
TEST(ConcurrencyTest, HostCallsDuringProcessingKeepTheStateConsistent)
{
    KivCore core;
    core.setRateAndBufferSizeDetails(44100.0, 128);
    juce::MemoryBlock initialState;
    core.getStateInformation(initialState);

    // Every value a writer below can leave in a program or in the engine's array: the factory
    // bank's, the host's steps of 1/100, MIDI learn switched on (1) and off (0), and the
    // learned controller's 20/127. Likewise every name: the factory's and the renames.
    std::set<float> legalValues = {1.0f, 0.0f, 20.0f / 127.0f};
    for (int step = 0; step < 100; ++step)
    {
        legalValues.insert(static_cast<float>(step) / 100.0f);
    }
    std::set<std::string> factoryNames;
    for (int p = 0; p < KivCore::numPrograms; ++p)
    {
        factoryNames.insert(core.getProgramName(p).toStdString());
        for (int i = 0; i < Parameters::numParameters; ++i)
        {
            legalValues.insert(core.programs[p].values[i].load());
        }
    }

    std::atomic<bool> audioDone{false};
    bool outputFinite = true;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 128);
            juce::MidiBuffer midi;
            const juce::uint8 learnController[] = {0xb0, 74, 20};
            const juce::uint8 noteOn[] = {0x90, 60, 100};
            midi.addEvent(learnController, 3, 5);
            midi.addEvent(noteOn, 3, 64);
            for (int block = 0; block < 400; ++block)
            {
                for (int i = 0; i < 128; ++i)
                {
                    const float sample =
                        0.3f * std::sin(0.07f * static_cast<float>(block * 128 + i));
                    buffer.setSample(0, i, sample);
                    buffer.setSample(1, i, -sample);
                }
                core.processBlock(buffer, midi);
                for (int channel = 0; channel < 2; ++channel)
                {
                    for (int i = 0; i < 128; ++i)
                    {
                        outputFinite = outputFinite && std::isfinite(buffer.getSample(channel, i));
                    }
                }
            }
            audioDone = true;
        });

    int round = 0;
    while (!audioDone)
    {
        const float value = static_cast<float>(round % 100) / 100.0f;
        core.setParameter(round % 15, value);
        core.setParameter(13, 1.0f);
        if (round % 7 == 0)
        {
            core.setCurrentProgram(round % 10);
        }
        if (round % 11 == 0)
        {
            core.changeProgramName(round % 10, "Round " + juce::String(round));
            juce::MemoryBlock state;
            core.getStateInformation(state);
        }
        if (round % 23 == 0)
        {
            core.setStateInformation(initialState.getData(),
                                     static_cast<int>(initialState.getSize()));
        }
        (void)core.getParameter(round % 15);
        (void)core.getParameterText(round % 15);
        ++round;
    }
    audio.join();

    EXPECT_TRUE(outputFinite);

    // The state exactly as the race left it: nothing torn or invented, nothing out of range.
    const int current = core.getCurrentProgram();
    ASSERT_GE(current, 0);
    ASSERT_LT(current, KivCore::numPrograms);
    for (int index = 0; index < Parameters::numParameters; ++index)
    {
        EXPECT_EQ(legalValues.count(core.params[index].load()), 1u) << "engine value " << index;
    }
    for (int p = 0; p < KivCore::numPrograms; ++p)
    {
        const std::string name = core.getProgramName(p).toStdString();
        EXPECT_TRUE(factoryNames.count(name) == 1 || name.rfind("Round ", 0) == 0)
            << "program " << p << " is named '" << name << "'";
        for (int index = 0; index < Parameters::numParameters; ++index)
        {
            EXPECT_EQ(legalValues.count(core.programs[p].values[index].load()), 1u)
                << "program " << p << ", value " << index;
        }
    }

    // And it is a state like any other: loaded into a fresh processor, it is written back
    // byte for byte.
    KivCore copy;
    const auto chunk = ChunkBytes::of(core);
    copy.setStateInformation(chunk.data(), static_cast<int>(chunk.size()));
    EXPECT_EQ(ChunkBytes::of(copy), chunk);
}
} // namespace
