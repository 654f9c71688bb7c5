// The bank of ten programs: switching, what a switch applies and resets, names, and edits that
// stay in their slot.

#include "ChunkBytes.h"
#include "KivCore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core = std::make_unique<KivCore>();
        // Discards any change flag left pending by construction, so each test's takeChangePending
        // reports only what that test did.
        core->takeChangePending();
    }

    // Each test gets a fresh instance from SetUp, so edits never leak between tests.
    std::unique_ptr<KivCore> core;
};

TEST_F(ProgramTest, SwitchAppliesEverySlotValueToTheEngineAndEndsWithMidiLearnOff)
{
    // Parameter 13 starts at 1 so that the switch visibly puts it back to 0; afterwards the last
    // parameter index is expected to be 13.
    core->setParameter(13, 1.0f);
    core->setCurrentProgram(4);

    EXPECT_EQ(core->getCurrentProgram(), 4);
    // 1/5, 7/9 and 2/3 are program 4's stored values for parameters 3, 6 and 7, compared with
    // exact float equality.
    EXPECT_EQ(core->getParameter(3), 1.0f / 5.0f);
    EXPECT_EQ(core->getParameter(6), 7.0f / 9.0f);
    EXPECT_EQ(core->getParameter(7), 2.0f / 3.0f);
    EXPECT_EQ(core->getParameter(14), 0.0f);
    EXPECT_EQ(core->getParameter(13), 0.0f);
    EXPECT_EQ(core->lastParameterIndex.load(), 13);
    EXPECT_TRUE(core->takeChangePending());
    // All 15 live values must equal slot 4's stored values exactly, so the switch copies every
    // slot value, not only the ones checked above.
    for (int index = 0; index < 15; ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(core->params[index].load(), core->programs[4].values[index].load());
    }

    // Program 4 runs at sync mode 15 (8/3 cycles per beat at 120 bpm).
    Engine reference(44100.0f);
    // The reference engine uses the rate a new core starts at (checked in the last test) and the
    // core's parameter 5. Equal increments therefore show that the switch ran setSync with mode
    // 15.
    reference.setSync(15, core->getParameter(5));
    EXPECT_EQ(core->engine.leftLfo.increment.load(), reference.leftLfo.increment.load());
}

TEST_F(ProgramTest, NumbersOutsideTheBankChangeNothing)
{
    core->setCurrentProgram(2);
    core->setParameter(1, 0.3f);
    // The flag is cleared after the valid switch and edit, so any flag seen in the loop can only
    // come from an out-of-range number.
    core->takeChangePending();

    // 10 is one past the last slot, -1 is below the first and 1000 is far beyond. Each one must
    // leave the program, the last index, the edited value and the change flag as they were.
    for (int index : {10, -1, 1000})
    {
        SCOPED_TRACE(index);
        core->setCurrentProgram(index);
        EXPECT_EQ(core->getCurrentProgram(), 2);
        EXPECT_EQ(core->lastParameterIndex.load(), 1);
        EXPECT_EQ(core->params[1].load(), 0.3f);
        EXPECT_FALSE(core->takeChangePending());
    }
}

TEST_F(ProgramTest, EditsStayInTheirSlotAcrossSwitches)
{
    core->setCurrentProgram(2);
    core->setParameter(1, 0.3f);
    core->setCurrentProgram(5);
    // This only requires slot 5's value to differ from 0.3, so it holds as long as program 5 does
    // not store exactly 0.3.
    EXPECT_NE(core->getParameter(1), 0.3f);
    core->setCurrentProgram(2);
    EXPECT_EQ(core->getParameter(1), 0.3f);
    // Switching back restores 0.3 in the live params array too, so the edit was written into slot
    // 2 and not held only in the live values.
    EXPECT_EQ(core->params[1].load(), 0.3f);
}

TEST_F(ProgramTest, NamesCanBeReadAndChangedWithoutAChangeMessage)
{
    EXPECT_EQ(core->getNumPrograms(), 10);
    EXPECT_EQ(core->getProgramName(9), juce::String("Lfo Reso  1/1 BP"));
    // Both 10 and -1 fall outside the bank and read as "Invalid" rather than failing.
    EXPECT_EQ(core->getProgramName(10), juce::String("Invalid"));
    EXPECT_EQ(core->getProgramName(-1), juce::String("Invalid"));

    core->changeProgramName(3, "Dark Sweep");
    EXPECT_EQ(core->getProgramName(3), juce::String("Dark Sweep"));
    core->changeProgramName(3, "");
    // An empty name is kept as empty and not replaced by a default.
    EXPECT_EQ(core->getProgramName(3), juce::String());
    // A rename outside the bank is dropped: no slot takes the name. Renames, valid or not, leave
    // the change flag unset.
    core->changeProgramName(12, "nowhere");
    for (int index = 0; index < 10; ++index)
    {
        EXPECT_NE(core->getProgramName(index), juce::String("nowhere"));
    }
    EXPECT_FALSE(core->takeChangePending());
}

TEST_F(ProgramTest, OnlyProgramChangesAskTheHostToReadTheValuesAgain)
{
    // What the framework's client turns into the host's display update, counted as the
    // message thread delivers it (here: explicitly, one delivery after each action).
    struct ProgramChangeCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Only notices whose details mark programChanged are counted, so other kinds of change
            // messages add nothing.
            count += details.programChanged ? 1 : 0;
        }
        int count = 0;
    };
    // This is a valid chunk of the core's starting state, taken before any row runs, for the
    // state-load row to load.
    const auto ownState = ChunkBytes::of(*core);
    const struct
    {
        const char* name;
        std::function<void(KivCore&)> action;
        int expectedRequests;
    } rows[] = {
        {"parameter edit", [](KivCore& c) { c.setParameter(1, 0.25f); }, 0},
        {"rename", [](KivCore& c) { c.changeProgramName(2, "renamed"); }, 0},
        {"program number outside the bank", [](KivCore& c) { c.setCurrentProgram(10); }, 0},
        {"program switch", [](KivCore& c) { c.setCurrentProgram(8); }, 1},
        {"two switches before one delivery",
         [](KivCore& c)
         {
             c.setCurrentProgram(3);
             // Two switches with no delivery between them must still bring exactly one notice.
             c.setCurrentProgram(4);
         },
         1},
        {"state load",
         [&ownState](KivCore& c)
         { c.setStateInformation(ownState.data(), static_cast<int>(ownState.size())); },
         1},
    };
    // Flushes anything pending before the listener is attached, so the first row starts with
    // nothing to deliver.
    core->deliverPendingChange();
    ProgramChangeCounter counter;
    core->addListener(&counter);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Reset per row, so each expectation counts only the notices from that row's single
        // delivery.
        counter.count = 0;
        row.action(*core);
        core->deliverPendingChange();
        EXPECT_EQ(counter.count, row.expectedRequests);
    }
    // The counter lives on this test's stack while the core lives on in the fixture, so it is
    // detached before it goes out of scope.
    core->removeListener(&counter);
}

TEST_F(ProgramTest, ANewInstanceRunsProgramZeroWithLastIndexZero)
{
    EXPECT_EQ(core->getCurrentProgram(), 0);
    EXPECT_EQ(core->lastParameterIndex.load(), 0);
    // Program 0's stored values: parameter 1 at 1.0 and parameter 6 at 1/6, matching the cutoff
    // and lfosync a new instance writes.
    EXPECT_EQ(core->params[1].load(), 1.0f);
    EXPECT_EQ(core->params[6].load(), 1.0f / 6.0f);
    EXPECT_EQ(core->sampleRate, 44100.0f);
}
} // namespace
