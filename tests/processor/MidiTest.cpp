// MIDI inside the block: where each event takes effect, learning controllers, and moving the
// bound parameters.

#include "KivCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// position is the sample offset within the block; the three bytes form one short MIDI message.
struct Event
{
    int position;
    juce::uint8 status;
    juce::uint8 data1;
    juce::uint8 data2;
};

juce::MidiBuffer makeMidi(const std::vector<Event>& events)
{
    juce::MidiBuffer midi;
    for (const auto& event : events)
    {
        const juce::uint8 bytes[] = {event.status, event.data1, event.data2};
        // Events are added in vector order; events at the same sample position keep that order in
        // the buffer, which the ordering test relies on.
        midi.addEvent(bytes, 3, event.position);
    }
    return midi;
}

// The bindings go into every slot, so they hold whichever program is live. Controllers 21 and 22
// both target parameter 1, letting the ordering test see which event came last.
std::unique_ptr<KivCore> makeCoreWithBindings()
{
    auto core = std::make_unique<KivCore>();
    core->setRateAndBufferSizeDetails(44100.0, 512);
    core->setCurrentProgram(1);
    for (auto& slot : core->programs)
    {
        slot.controllerMap[20].store(8); // volume
        slot.controllerMap[21].store(1); // cutoff
        slot.controllerMap[22].store(1); // cutoff as well
    }
    return core;
}

std::vector<float> ramp(int numSamples)
{
    std::vector<float> samples(static_cast<std::size_t>(numSamples));
    for (int i = 0; i < numSamples; ++i)
    {
        // Despite the name, this is a sine with a period of about 2π/0.05 ≈ 126 samples.
        samples[static_cast<std::size_t>(i)] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    }
    return samples;
}

// Processes `length` samples of a stereo buffer starting at `start` in one block.
void processSpan(KivCore& core, std::vector<float>& left, std::vector<float>& right, int start,
                 int length, juce::MidiBuffer& midi)
{
    // No bounds are checked: start + length must not exceed either vector's size.
    float* channels[] = {left.data() + start, right.data() + start};
    juce::AudioBuffer<float> buffer(channels, 2, length);
    core.processBlock(buffer, midi);
}

TEST(MidiTest, EventsTakeEffectExactlyBeforeTheSampleTheyAreAt)
{
    constexpr int numSamples = 64;
    const auto input = ramp(numSamples);

    // With MIDI: volume from controller 20 at sample 10, cutoff from controller 21 at sample 20.
    auto core = makeCoreWithBindings();
    auto left = input;
    auto right = input;
    // The second event is on channel 6 (0xb5), so a binding applies on any channel.
    auto midi = makeMidi({{10, 0xb0, 20, 30}, {20, 0xb5, 21, 90}});
    // Both runs start from seed 5 so that any rand() use in processing matches between them.
    std::srand(5);
    processSpan(*core, left, right, 0, numSamples, midi);

    // Reference: the same changes made by hand between three spans.
    auto reference = makeCoreWithBindings();
    auto expectedLeft = input;
    auto expectedRight = input;
    juce::MidiBuffer none;
    std::srand(5);
    // Spans end at 10 and 20, so a value set by hand between them affects the same first sample as
    // the MIDI event at that position.
    processSpan(*reference, expectedLeft, expectedRight, 0, 10, none);
    // A controller value v maps to v / 127, here 30/127.
    reference->setParameter(8, 30.0f / 127.0f);
    processSpan(*reference, expectedLeft, expectedRight, 10, 10, none);
    reference->setParameter(1, 90.0f / 127.0f);
    processSpan(*reference, expectedLeft, expectedRight, 20, numSamples - 20, none);

    EXPECT_EQ(std::memcmp(left.data(), expectedLeft.data(), sizeof(float) * numSamples), 0);
    EXPECT_EQ(std::memcmp(right.data(), expectedRight.data(), sizeof(float) * numSamples), 0);
    EXPECT_EQ(core->getParameter(8), 30.0f / 127.0f);
    EXPECT_EQ(core->getParameter(1), 90.0f / 127.0f);
    // A parameter moved by MIDI counts as the last one touched, so learning would bind it next.
    EXPECT_EQ(core->lastParameterIndex.load(), 1);
}

TEST(MidiTest, EventsAtOneSampleAreAllHandledThereInBufferOrder)
{
    struct Row
    {
        const char* name;
        std::vector<Event> events;
        float expectedCutoff;
    };
    // Both events are at sample 5, and the one later in the buffer sets the final cutoff: 100/127
    // in the first row, 10/127 in the second.
    const Row rows[] = {
        {"22 then 21", {{5, 0xb0, 22, 10}, {5, 0xb0, 21, 100}}, 100.0f / 127.0f},
        {"21 then 22", {{5, 0xb0, 21, 100}, {5, 0xb0, 22, 10}}, 10.0f / 127.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto core = makeCoreWithBindings();
        auto midi = makeMidi(row.events);
        std::vector<float> left(16, 0.0f);
        std::vector<float> right(16, 0.0f);
        // A block that ends right after sample 5: both events must be handled by then.
        processSpan(*core, left, right, 0, 6, midi);
        EXPECT_EQ(core->getParameter(1), row.expectedCutoff);
    }
}

TEST(MidiTest, AnEventOutsideTheBlockStopsTheWalk)
{
    struct Row
    {
        const char* name;
        std::vector<Event> events;
        bool cutoffMoves;
    };
    const Row rows[] = {
        {"at the block length", {{32, 0xb0, 21, 100}}, false},
        {"beyond the block", {{500, 0xb0, 21, 100}}, false},
        {"negative, then a valid one", {{-1, 0xb0, 20, 1}, {4, 0xb0, 21, 100}}, false},
        {"last sample of the block", {{31, 0xb0, 21, 100}}, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto core = makeCoreWithBindings();
        const float cutoffBefore = core->getParameter(1);
        const float volumeBefore = core->getParameter(8);
        auto midi = makeMidi(row.events);
        std::vector<float> left(32, 0.0f);
        std::vector<float> right(32, 0.0f);
        processSpan(*core, left, right, 0, 32, midi);
        EXPECT_EQ(core->getParameter(1), row.cutoffMoves ? 100.0f / 127.0f : cutoffBefore);
        // Only the negative-position row sends controller 20, and it must not reach the volume
        // either.
        EXPECT_EQ(core->getParameter(8), volumeBefore);
    }
}

TEST(MidiTest, LearningBindsTheLastTouchedParameterInEverySlot)
{
    KivCore core;
    core.setRateAndBufferSizeDetails(44100.0, 512);
    core.setParameter(13, 1.0f);
    // Touching the cutoff last makes parameter 1 the one the next controller binds to.
    core.setParameter(1, 0.7f);

    auto midi = makeMidi({{0, 0xb4, 74, 64}});
    juce::AudioBuffer<float> buffer(2, 8);
    buffer.clear();
    core.processBlock(buffer, midi);

    for (int slot = 0; slot < 10; ++slot)
    {
        SCOPED_TRACE(slot);
        EXPECT_EQ(core.programs[slot].controllerMap[74].load(), 1);
    }
    // The message that creates the binding also applies its value, 64/127, to the live engine.
    EXPECT_EQ(core.params[1].load(), 64.0f / 127.0f);
    // Slot 0 is the live program here, so it stores the learned value as well.
    EXPECT_EQ(core.programs[0].values[1].load(), 64.0f / 127.0f);

    // The binding survives program switches, which also end learning.
    core.setCurrentProgram(8);
    // Controller 74 at 127 moves the cutoff to 1.0. Learning ended with the switch to program 8,
    // so controller 75 stays unbound.
    auto moveCutoff = makeMidi({{0, 0xb0, 74, 127}, {1, 0xb0, 75, 3}});
    core.processBlock(buffer, moveCutoff);
    EXPECT_EQ(core.getParameter(1), 1.0f);
    EXPECT_EQ(core.programs[0].controllerMap[75].load(), 0);
}

TEST(MidiTest, LearningRightAfterSwitchingItOnBindsTheSwitchItself)
{
    KivCore core;
    core.setRateAndBufferSizeDetails(44100.0, 512);
    // Switching learning on makes parameter 13 itself the last one touched.
    core.setParameter(13, 1.0f);

    // Value 0 on the controller now bound to Midi Learn switches learning off again, so the
    // next controller stays unbound.
    auto midi = makeMidi({{0, 0xb0, 20, 0}, {1, 0xb0, 21, 90}});
    juce::AudioBuffer<float> buffer(2, 4);
    buffer.clear();
    core.processBlock(buffer, midi);

    for (int slot = 0; slot < 10; ++slot)
    {
        SCOPED_TRACE(slot);
        EXPECT_EQ(core.programs[slot].controllerMap[20].load(), 13);
        EXPECT_EQ(core.programs[slot].controllerMap[21].load(), 0);
    }
    EXPECT_EQ(core.params[13].load(), 0.0f);
}

TEST(MidiTest, ANoteOnRestartsTheLeftLfoAsWellAsTheRight)
{
    // The engine re-derives the left phase from the right one on its next sample, so this is
    // seen only between the MIDI step and the engine.
    auto core = makeCoreWithBindings();
    core->setParameter(14, 1.0f);
    // Both phases start away from zero so that a restart of each can be seen.
    core->engine.rightLfo.phase.store(40.0f);
    core->engine.leftLfo.phase.store(168.0f);

    auto midi = makeMidi({{0, 0x93, 60, 100}});
    // This reproduces the state processBlock would set up: the first event is taken into message,
    // the cursor moves past it, and the event is marked pending at position 0.
    auto cursor = midi.cbegin();
    juce::MidiMessageMetadata message = *cursor;
    ++cursor;
    core->midiEventPending = true;
    core->nextMidiEventPosition = 0;
    // Calling the per-sample MIDI step directly, with no engine sample after it, lets the left
    // phase be checked before the engine derives it again.
    core->processMidiPerSample(cursor, midi.cend(), message, 0);

    EXPECT_EQ(core->engine.rightLfo.phase.load(), 0.0f);
    EXPECT_EQ(core->engine.leftLfo.phase.load(), 0.0f);
}

TEST(MidiTest, OtherMessagesAndBindingsOutsideTheParametersChangeNothing)
{
    auto core = makeCoreWithBindings();
    for (auto& slot : core->programs)
    {
        // Index 15 and index -4 both lie outside the parameters, so a controller bound to either
        // must be ignored.
        slot.controllerMap[30].store(15); // no such parameter
        slot.controllerMap[31].store(-4);
    }
    core->setParameter(2, 0.25f);
    const float cutoffBefore = core->getParameter(1);

    // Besides the out-of-range bindings, this sends a note off (0x80) and a pitch bend (0xe0) that
    // carry controller-like bytes, and a control change on controller 40, which has no binding.
    auto midi = makeMidi({{0, 0xb0, 30, 90},
                          {0, 0xb0, 31, 90},
                          {1, 0x80, 21, 90},
                          {1, 0xe0, 21, 90},
                          {2, 0xb0, 40, 90}});
    // A two-byte control change with no value byte must not move the cutoff bound to controller
    // 21.
    const juce::uint8 shortMessage[] = {0xb0, 21};
    midi.addEvent(shortMessage, 2, 3);
    juce::AudioBuffer<float> buffer(2, 8);
    buffer.clear();
    core->processBlock(buffer, midi);

    EXPECT_EQ(core->getParameter(1), cutoffBefore);
    // The last parameter touched is still 2, set by hand above, so no message counted as a
    // parameter change.
    EXPECT_EQ(core->lastParameterIndex.load(), 2);
}
} // namespace
