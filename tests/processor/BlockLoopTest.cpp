// The block loop: the sample-rate step, mono and stereo processing, channels beyond the input,
// the accepted layouts, block-size invariance and real-time safety.

#include "AllocationCounter.h"
#include "KivCore.h"
#include "TestPlayHead.h"
#include "TestRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Accepts every layout, so that tests can feed the block loop channel counts the layout rule
// refuses but a framework caller could still hand over.
class AnyLayoutCore : public KivCore
{
public:
    // Returning true for every layout lets setPlayConfigDetails keep the 1-in and 3-in/4-out
    // channel counts used below; the ASSERTs right after each call confirm the counts took hold.
    bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }
};

// The generator is seeded per call, so equal seeds give equal samples and the two channels in the
// invariance test (seeds 11 and 12) get separate noise.
std::vector<float> testSignal(int numSamples, unsigned seed)
{
    // A sine with some noise from a fixed linear congruential generator, so the signal is the
    // same on every run and does not touch the C library's rand().
    std::vector<float> samples(static_cast<std::size_t>(numSamples));
    TestRandom random(seed);
    for (int i = 0; i < numSamples; ++i)
    {
        const float noise = random.unit() - 0.5f;
        // 0.031 radians per sample gives a sine period of about 2π/0.031 ≈ 203 samples.
        samples[static_cast<std::size_t>(i)] =
            0.5f * std::sin(0.031f * static_cast<float>(i)) + 0.2f * noise;
    }
    return samples;
}

// Runs left/right through the processor in blocks of the given sizes, cycling through them.
void renderInChunks(KivCore& core, std::vector<float>& left, std::vector<float>& right,
                    const std::vector<int>& chunkSizes)
{
    // The MidiBuffer stays empty, so only the audio path is split into blocks.
    juce::MidiBuffer midi;
    std::size_t position = 0;
    std::size_t chunk = 0;
    while (position < left.size())
    {
        // Each block is the next cycled size, clipped to what is left. With {7, 1, 64, 3, 333}
        // over 2000 samples, four full cycles of 408 reach 1632, then 7, 1, 64 and 3 reach 1707,
        // and the last 333 is clipped to 293.
        const int size = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(chunkSizes[chunk % chunkSizes.size()]),
                                  left.size() - position));
        float* channels[] = {left.data() + position, right.data() + position};
        // This AudioBuffer constructor refers to the given pointers rather than copying, so
        // processBlock writes its output straight into left and right.
        juce::AudioBuffer<float> buffer(channels, 2, size);
        core.processBlock(buffer, midi);
        position += static_cast<std::size_t>(size);
        ++chunk;
    }
}

// memcmp compares bits, so a NaN matches itself and 0.0f differs from -0.0f. The size check comes
// first so memcmp never reads past the shorter vector.
bool bitIdentical(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(SampleRateStepTest, RewritesRateDependentValuesOncePerChange)
{
    struct Row
    {
        double hostRate;
        float factor;
        float envelopeRate;
        float lfoRate;
    };
    // The filter factor is 44100 over the host rate, expected no higher than 1: 44100/48000 =
    // 0.91875 and 44100/88200 = 0.5, but 22050 gives 1.0, not 2. The envelope rate is rate × 100 /
    // 44100, so 200 at 88200 and 50 at 22050. The LFOs take the host rate itself.
    const Row rows[] = {{48000.0, 0.91875f, 48000.0f * 100.0f / 44100.0f, 48000.0f},
                        {88200.0, 0.5f, 200.0f, 88200.0f},
                        {22050.0, 1.0f, 50.0f, 22050.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.hostRate);
        KivCore core;
        core.setCurrentProgram(1);
        // The new rate is only recorded here; the checks below expect the first processBlock to
        // apply it.
        core.setRateAndBufferSizeDetails(row.hostRate, 64);
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        core.processBlock(buffer, midi);

        // Exact equality holds because each row's rate converts to float without rounding.
        EXPECT_EQ(core.sampleRate, static_cast<float>(row.hostRate));
        for (const auto* filter : {&core.engine.leftFilter, &core.engine.rightFilter})
        {
            EXPECT_EQ(filter->lowPass.sampleRateFactor.load(), row.factor);
            EXPECT_EQ(filter->highPass.sampleRateFactor.load(), row.factor);
            EXPECT_EQ(filter->bandPass.sampleRateFactor.load(), row.factor);
        }
        // 48000 × 100 / 44100 is not exact in float, so this check allows a few units of rounding.
        EXPECT_FLOAT_EQ(core.engine.envelopeRate.load(), row.envelopeRate);
        EXPECT_EQ(core.engine.leftLfo.sampleRate.load(), row.lfoRate);
        EXPECT_EQ(core.engine.rightLfo.sampleRate.load(), row.lfoRate);
        // The program was re-applied: program 1 runs sync mode 4 at 120 bpm, now at the new rate.
        Engine reference(row.lfoRate);
        // An Engine built directly at the target rate gives the increment that sync mode should
        // produce there. Matching it shows the increment was recomputed rather than kept from
        // 44100.
        reference.setSync(4, core.getParameter(5));
        EXPECT_EQ(core.engine.leftLfo.increment.load(), reference.leftLfo.increment.load());
        // Re-applying the program leaves index 13 as the last parameter touched.
        EXPECT_EQ(core.lastParameterIndex.load(), 13);
        // The cutoff smoother keeps its construction-time constant.
        EXPECT_EQ(core.engine.smoothingWeight, 1000.0f);

        // A second block at the same rate does not re-apply the program, which would switch
        // MIDI learn off again.
        core.setParameter(13, 1.0f);
        // Learning was switched on just before this block, so it can only still read 1 if this
        // block skips the step.
        core.processBlock(buffer, midi);
        EXPECT_EQ(core.params[13].load(), 1.0f);
    }
}

TEST(SampleRateStepTest, IsSkippedAtTheConstructionRateAndAtRatesAFloatCannotHold)
{
    for (double rate : {44100.0, 44100.1})
    {
        SCOPED_TRACE(rate);
        KivCore core;
        core.setRateAndBufferSizeDetails(rate, 32);
        juce::AudioBuffer<float> buffer(2, 32);
        buffer.clear();
        juce::MidiBuffer midi;
        // At 44100.1 a first block runs whatever step the new rate needs before learning is
        // switched on. At 44100, the rate the core is built with, learning must survive from the
        // very first block.
        if (rate != 44100.0)
        {
            core.processBlock(buffer, midi);
        }
        core.setParameter(13, 1.0f);
        core.processBlock(buffer, midi);
        core.processBlock(buffer, midi);
        EXPECT_EQ(core.params[13].load(), 1.0f);
    }
}

TEST(SampleRateStepTest, ARateThatIsNoFinitePositiveNumberCountsAsUnchanged)
{
    // 0 before the host sets a rate, or nonsense from it: everything stays at the rate last
    // applied, and learning is not switched off.
    const double rates[] = {0.0, -5.0, std::nan(""), HUGE_VAL, -HUGE_VAL, 1.0e300};
    for (const double rate : rates)
    {
        SCOPED_TRACE(rate);
        KivCore core;
        // A valid rate is applied first so there is a known state, 48000, for the invalid rate to
        // leave alone.
        core.setRateAndBufferSizeDetails(48000.0, 32);
        juce::AudioBuffer<float> buffer(2, 32);
        buffer.clear();
        juce::MidiBuffer midi;
        core.processBlock(buffer, midi);
        // The increment at 48000 is kept so the check at the end can show it was not recomputed.
        const float incrementAt48000 = core.engine.leftLfo.increment.load();

        core.setRateAndBufferSizeDetails(rate, 32);
        core.setParameter(13, 1.0f);
        core.processBlock(buffer, midi);
        core.processBlock(buffer, midi);
        EXPECT_EQ(core.params[13].load(), 1.0f);
        EXPECT_EQ(core.sampleRate, 48000.0f);
        EXPECT_EQ(core.engine.leftLfo.sampleRate.load(), 48000.0f);
        // 0.91875 is 44100/48000, the factor from the last valid rate.
        EXPECT_EQ(core.engine.leftFilter.lowPass.sampleRateFactor.load(), 0.91875f);
        EXPECT_EQ(core.engine.leftLfo.increment.load(), incrementAt48000);
    }
}

// Program 3 with parameter 1 at 0.3, parameter 2 at 0 and parameter 8 at 1 is the setting the mono
// test below relies on for a right-channel loop whose gain exceeds 1.
void useGrowingRightLoop(KivCore& core)
{
    core.setCurrentProgram(3);
    core.setParameter(1, 0.3f);
    core.setParameter(2, 0.0f);
    core.setParameter(8, 1.0f);
}

TEST(BlockLoopTest, MonoRunsTheEngineWithAScratchRightChannelCarriedAcrossSamples)
{
    constexpr int numSamples = 4096;
    const auto input = testSignal(numSamples, 7);

    struct Row
    {
        const char* name;
        int numOutputs;
        int blockLength;
    };
    // 4096 in blocks of 1000 leaves a short last block of 96, which the min in the block
    // constructor below handles.
    const Row rows[] = {{"mono to mono, one block", 1, numSamples},
                        {"mono to stereo, one block", 2, numSamples},
                        {"mono to mono, blocks of 1024", 1, 1024},
                        {"mono to mono, blocks of 1000", 1, 1000}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Expected: the engine driven directly, the right sample starting at 0 in every block
        // and each right output becoming the next right input within the block. Without
        // resonance and at full volume the right channel's loop (each output the next input)
        // has a gain above 1: the scratch grows from the dither to well above 1 within a block
        // of 1000, so a scratch carried into the next block is heard through the envelope
        // follower, which moves the cutoff.
        const auto expectedWith = [&](bool freshEachBlock)
        {
            KivCore reference;
            useGrowingRightLoop(reference);
            std::vector<float> expected = input;
            // Both the reference and the processor are reseeded with 99, so any rand() draws in
            // the engine come out the same on both sides.
            std::srand(99);
            float scratch = 0.0f;
            for (int i = 0; i < numSamples; ++i)
            {
                // With blockLength 1000 the scratch is reset at samples 0, 1000, 2000, 3000 and
                // 4000, matching where each processBlock call starts.
                if (freshEachBlock && i % row.blockLength == 0)
                {
                    scratch = 0.0f;
                }
                // The left sample is processed in place, and the scratch carries the right output
                // on as the next right input.
                reference.engine.process(&expected[static_cast<std::size_t>(i)], &scratch);
            }
            return expected;
        };
        const auto expected = expectedWith(true);
        if (row.blockLength < numSamples)
        {
            // This proves the test can tell the two behaviours apart; without it, an equal result
            // would not show that the scratch is reset.
            ASSERT_NE(expected, expectedWith(false)) << "a carried scratch would not be heard";
        }

        AnyLayoutCore core;
        core.setPlayConfigDetails(1, row.numOutputs, 44100.0, numSamples);
        ASSERT_EQ(core.getTotalNumInputChannels(), 1);
        ASSERT_EQ(core.getTotalNumOutputChannels(), row.numOutputs);
        useGrowingRightLoop(core);

        juce::AudioBuffer<float> buffer(row.numOutputs, numSamples);
        buffer.copyFrom(0, 0, input.data(), numSamples);
        if (row.numOutputs == 2)
        {
            // Channel 1 is filled with the input so that the zero check at the end shows the core
            // cleared it, not that it was empty to begin with.
            buffer.copyFrom(1, 0, input.data(), numSamples);
        }
        juce::MidiBuffer midi;
        std::srand(99);
        for (int start = 0; start < numSamples; start += row.blockLength)
        {
            // This constructor refers to the big buffer at offset start, so each block writes its
            // part of the output in place.
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), row.numOutputs, start,
                                           std::min(row.blockLength, numSamples - start));
            core.processBlock(block, midi);
        }

        EXPECT_EQ(
            std::memcmp(buffer.getReadPointer(0), expected.data(), expected.size() * sizeof(float)),
            0);
        if (row.numOutputs == 2)
        {
            // Only one input exists, so the second output channel must be silent even though it
            // held the signal before processing.
            EXPECT_EQ(buffer.findMinMax(1, 0, numSamples), juce::Range<float>(0.0f, 0.0f));
        }
    }
}

TEST(BlockLoopTest, MoreThanTwoInputsPassThroughUntouchedAndMidiIsNotHandled)
{
    AnyLayoutCore core;
    // Three inputs exceed the two the engine handles, so the test expects the audio to pass
    // through and the MIDI to go unread.
    core.setPlayConfigDetails(3, 4, 44100.0, 64);
    ASSERT_EQ(core.getTotalNumInputChannels(), 3);
    ASSERT_EQ(core.getTotalNumOutputChannels(), 4);
    for (auto& slot : core.programs)
    {
        // Controller 20 is bound to parameter 1 in every slot, so if the controller message below
        // were handled it would show up as a cutoff change.
        slot.controllerMap[20].store(1);
    }
    const float cutoffBefore = core.getParameter(1);

    const auto input = testSignal(64, 3);
    juce::AudioBuffer<float> buffer(4, 64);
    for (int channel = 0; channel < 4; ++channel)
    {
        buffer.copyFrom(channel, 0, input.data(), 64);
    }
    juce::MidiBuffer midi;
    // Status 0xb0 is a control change on channel 1, with controller 20 and value 5.
    const juce::uint8 controller[] = {0xb0, 20, 5};
    midi.addEvent(controller, 3, 0);
    core.processBlock(buffer, midi);

    for (int channel = 0; channel < 3; ++channel)
    {
        SCOPED_TRACE(channel);
        EXPECT_EQ(std::memcmp(buffer.getReadPointer(channel), input.data(), 64 * sizeof(float)), 0);
    }
    // Output channel 3 has no matching input and must come back cleared.
    EXPECT_EQ(buffer.findMinMax(3, 0, 64), juce::Range<float>(0.0f, 0.0f));
    // An unchanged cutoff shows the bound controller message was never read.
    EXPECT_EQ(core.getParameter(1), cutoffBefore);
}

TEST(BlockLoopTest, LayoutRuleAcceptsOnlyEqualMonoOrTwoChannelBuses)
{
    using Set = juce::AudioChannelSet;
    struct Row
    {
        const char* name;
        bool hasInput;
        Set input;
        bool hasOutput;
        Set output;
        bool accepted;
    };
    const Row rows[] = {
        {"stereo to stereo", true, Set::stereo(), true, Set::stereo(), true},
        {"mono to mono", true, Set::mono(), true, Set::mono(), true},
        {"any two-channel sets", true, Set::discreteChannels(2), true, Set::stereo(), true},
        {"mono to stereo", true, Set::mono(), true, Set::stereo(), false},
        {"stereo to mono", true, Set::stereo(), true, Set::mono(), false},
        {"no input bus", false, Set(), true, Set::stereo(), false},
        {"no output bus", true, Set::stereo(), false, Set(), false},
        {"disabled input", true, Set::disabled(), true, Set::stereo(), false},
        {"three channels", true, Set::createLCR(), true, Set::createLCR(), false},
        {"five-one", true, Set::create5point1(), true, Set::create5point1(), false},
    };
    // One core serves all rows, because the layout check is const and keeps no state.
    KivCore core;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        juce::AudioProcessor::BusesLayout layout;
        if (row.hasInput)
        {
            layout.inputBuses.add(row.input);
        }
        if (row.hasOutput)
        {
            layout.outputBuses.add(row.output);
        }
        EXPECT_EQ(core.isBusesLayoutSupported(layout), row.accepted);
    }
}

TEST(BlockLoopTest, OutputDoesNotDependOnHowTheHostSplitsTheBlocks)
{
    constexpr int numSamples = 2000;
    const auto inputLeft = testSignal(numSamples, 11);
    const auto inputRight = testSignal(numSamples, 12);

    // Programs 6 (noise LFO) and 4 (sample-and-hold) draw from rand() every sample.
    for (int program : {6, 4, 1})
    {
        SCOPED_TRACE(program);
        std::vector<std::vector<float>> outputs;
        // The same input is rendered whole, one sample at a time, and in irregular blocks that do
        // not divide 2000.
        for (const std::vector<int>& chunks : {std::vector<int>{numSamples}, std::vector<int>{1},
                                               std::vector<int>{7, 1, 64, 3, 333}})
        {
            KivCore core;
            core.setCurrentProgram(program);
            core.setRateAndBufferSizeDetails(44100.0, numSamples);
            auto left = inputLeft;
            auto right = inputRight;
            // Every rendering starts from the same seed, so the rand()-driven programs draw the
            // same sequence however the blocks are split.
            std::srand(4242);
            renderInChunks(core, left, right, chunks);
            outputs.push_back(left);
            outputs.push_back(right);
        }
        // Outputs hold left and right of each rendering in turn, so index i % 2 picks the
        // whole-block left (0) or right (1) to compare with.
        for (std::size_t i = 2; i < outputs.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_TRUE(bitIdentical(outputs[i % 2], outputs[i]));
        }
        // This guards against a trivial pass: identical output would also come from a processor
        // that did not change the signal.
        EXPECT_FALSE(bitIdentical(outputs[0], inputLeft));
    }
}

TEST(BlockLoopTest, ProcessingAllocatesNothing)
{
    KivCore core;
    core.setRateAndBufferSizeDetails(44100.0, 256);
    TestPlayHead playHead;
    core.setPlayHead(&playHead);
    core.setCurrentProgram(1);
    core.setParameter(13, 1.0f);
    core.setParameter(1, 0.6f);

    constexpr int blockSize = 256;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    const juce::uint8 controller[] = {0xb3, 74, 100};
    const juce::uint8 noteOn[] = {0x90, 60, 90};
    midi.addEvent(controller, 3, 10);
    midi.addEvent(controller, 3, 10);
    midi.addEvent(noteOn, 3, 100);
    // The MidiBuffer storage is reserved before the count starts, so building events does not fall
    // inside the measured span.
    midi.ensureSize(4096);
    const auto input = testSignal(blockSize, 5);

    const long before = AllocationCounter::count();
    for (int block = 0; block < 8; ++block)
    {
        buffer.copyFrom(0, 0, input.data(), blockSize);
        buffer.copyFrom(1, 0, input.data(), blockSize);
        playHead.set(100.0 + block, block * 0.5);
        if (block == 4)
        {
            // The rate changes mid-run so that the sample-rate step, which re-applies the program,
            // also runs inside the counted span.
            core.setRateAndBufferSizeDetails(48000.0, blockSize);
        }
        core.processBlock(buffer, midi);
    }
    EXPECT_EQ(AllocationCounter::count() - before, 0);
    EXPECT_EQ(core.programs[5].controllerMap[74].load(), 1);
    // The play head is a local declared after core and is destroyed first, so it is detached here
    // to avoid leaving core with a dangling pointer.
    core.setPlayHead(nullptr);
}
} // namespace
