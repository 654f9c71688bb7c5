#include "BitsOf.h"
#include "Engine.h"
#include "ProgramSettings.h"
#include "ReferenceEngine.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

// The engine must give exactly the bits of the plain scalar code in ReferenceEngine, however it
// is organised inside. Both render the same input with the same rand() sequence. NaN is compared
// as NaN, since its sign and payload depend on operand order the compiler may choose.

namespace
{
// Returns the index of the first differing value, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
    {
        return 0;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        const bool bothNan = std::isnan(a[i]) && std::isnan(b[i]);
        if (!bothNan && bitsOf(a[i]) != bitsOf(b[i]))
        {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// A change made between two samples: a parameter set to a value (as the processor sets it,
// derived values and LFO rate included); with index -1 both LFOs put at the phase `value` (0 is
// the restart of a note-on); with index -2 the LFO rate set to `value` cycles per second outside
// the sync modes. It takes effect before the sample at `frame`.
struct Change
{
    int frame;
    int index;
    float value;
};

template <typename EngineType>
void applyChange(EngineType& engine, ProgramSettings& settings, const Change& change)
{
    if (change.index == -1)
    {
        engine.rightLfo.phase.store(change.value);
        engine.leftLfo.phase.store(change.value);
        return;
    }
    if (change.index == -2)
    {
        engine.setSync(0, change.value);
        return;
    }
    settings.values[change.index] = change.value;
    settings.applyTo(engine);
}

// The plain code, one sample at a time, with the changes applied at their frames.
std::vector<float> renderReference(float sampleRate, ProgramSettings settings,
                                   const TestSignal& signal, const std::vector<Change>& changes,
                                   unsigned seed)
{
    auto engine = std::make_unique<ReferenceEngine>(sampleRate);
    settings.applyTo(*engine);
    std::srand(seed);
    std::vector<float> out;
    size_t next = 0;
    for (size_t i = 0; i < signal.left.size(); ++i)
    {
        while (next < changes.size() && changes[next].frame == static_cast<int>(i))
        {
            applyChange(*engine, settings, changes[next++]);
        }
        float l = signal.left[i];
        float r = signal.right[i];
        engine->process(&l, &r);
        out.push_back(l);
        out.push_back(r);
    }
    return out;
}

// The engine in runs, as the processor calls it: a run ends at every change and otherwise
// after a length taken in turn from a list that crosses the engine's internal chunks in many
// ways (single samples included).
std::vector<float> renderInRuns(float sampleRate, ProgramSettings settings,
                                const TestSignal& signal, const std::vector<Change>& changes,
                                unsigned seed)
{
    static const int runLengths[] = {1, 2, 31, 32, 33, 64, 5, 100, 511, 700, 1, 1, 3};
    auto engine = std::make_unique<Engine>(sampleRate);
    settings.applyTo(*engine);
    std::srand(seed);
    std::vector<float> left = signal.left;
    std::vector<float> right = signal.right;
    const int numFrames = static_cast<int>(left.size());
    size_t next = 0;
    size_t run = 0;
    for (int i = 0; i < numFrames;)
    {
        while (next < changes.size() && changes[next].frame == i)
        {
            applyChange(*engine, settings, changes[next++]);
        }
        int end = std::min(numFrames, i + runLengths[run++ % std::size(runLengths)]);
        if (next < changes.size() && changes[next].frame < end)
        {
            end = changes[next].frame;
        }
        engine->process(left.data() + i, right.data() + i, end - i);
        i = end;
    }
    std::vector<float> out;
    for (int i = 0; i < numFrames; ++i)
    {
        out.push_back(left[static_cast<size_t>(i)]);
        out.push_back(right[static_cast<size_t>(i)]);
    }
    return out;
}

void expectIdenticalRenders(float sampleRate, const ProgramSettings& settings,
                            const TestSignal& signal, unsigned seed,
                            const std::vector<Change>& changes = {})
{
    const std::vector<float> expected =
        renderReference(sampleRate, settings, signal, changes, seed);
    const std::vector<float> actual = renderInRuns(sampleRate, settings, signal, changes, seed);

    const long at = firstDifference(actual, expected);
    EXPECT_EQ(at, -1) << "first difference at frame " << at / 2 << (at % 2 ? " right" : " left")
                      << ": " << (at >= 0 ? actual[static_cast<size_t>(at)] : 0.0f) << " vs "
                      << (at >= 0 ? expected[static_cast<size_t>(at)] : 0.0f);
}
} // namespace

TEST(EngineExactness, FactoryProgramsMatchThePlainCodeAtEveryRate)
{
    for (float sampleRate : {44100.0f, 48000.0f, 96000.0f})
    {
        const TestSignal signal = TestSignal::make(static_cast<int>(sampleRate * 3.0f), sampleRate);
        for (int program = 0; program < ProgramSettings::numFactoryPrograms; ++program)
        {
            SCOPED_TRACE(testing::Message() << "program " << program << " at " << sampleRate);
            expectIdenticalRenders(sampleRate, ProgramSettings::factory(program), signal,
                                   100u + static_cast<unsigned>(program));
        }
    }
}

TEST(EngineExactness, EveryFilterTypeAndWaveformMatchesThePlainCode)
{
    struct Setting
    {
        const char* name;
        float cutoff;
        float resonance;
        float drive;
        float envelope;
        float lfoDepth;
        float width;
    };
    const Setting settingsTable[] = {
        {"dark, no resonance, no drive", 0.2f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f},
        {"open, full resonance, full drive", 0.95f, 1.0f, 1.0f, 0.8f, 0.9f, 1.0f},
        {"middle, strong envelope down, wide", 0.55f, 0.7f, 0.6f, 0.05f, 0.2f, 0.5f},
    };
    const float sampleRate = 44100.0f;
    const TestSignal signal = TestSignal::make(static_cast<int>(sampleRate * 2.0f), sampleRate);
    for (int filterType = 1; filterType <= 4; ++filterType)
    {
        for (int waveform = 0; waveform <= 6; ++waveform)
        {
            for (const Setting& s : settingsTable)
            {
                SCOPED_TRACE(testing::Message() << "type " << filterType << ", waveform "
                                                << waveform << ", " << s.name);
                ProgramSettings settings = ProgramSettings::factory(1);
                settings.values[1] = s.cutoff;
                settings.values[2] = s.resonance;
                settings.values[3] = static_cast<float>(filterType - 1) / 5.0f;
                settings.values[4] = s.lfoDepth;
                settings.values[5] = 0.8f;
                settings.values[6] = 0.0f; // free-running, fast
                settings.values[7] = static_cast<float>(waveform) / 6.0f;
                settings.values[9] = s.drive;
                settings.values[10] = s.envelope;
                settings.values[11] = 0.2f;
                settings.values[12] = s.width;
                expectIdenticalRenders(sampleRate, settings, signal,
                                       static_cast<unsigned>(filterType * 10 + waveform));
            }
        }
    }
}

TEST(EngineExactness, OutOfRangeSettingsMatchThePlainCode)
{
    // NaN and infinite settings and inputs take the recovery paths; those must agree as well.
    struct Setting
    {
        const char* name;
        int index;
        float value;
    };
    const Setting settingsTable[] = {
        {"NaN cutoff", 1, std::nanf("")},          {"infinite cutoff", 1, INFINITY},
        {"negative resonance", 2, -2.0f},          {"NaN resonance", 2, std::nanf("")},
        {"wide LFO beyond 1", 12, 7.5f},           {"negative width", 12, -3.0f},
        {"NaN envelope speed", 11, std::nanf("")},
    };
    const float sampleRate = 48000.0f;
    TestSignal signal = TestSignal::make(20000, sampleRate);
    signal.left[5000] = std::nanf("");
    signal.right[9000] = 4.0e12f;
    signal.left[12000] = INFINITY;
    for (const Setting& s : settingsTable)
    {
        for (int program : {2, 4, 7})
        {
            SCOPED_TRACE(testing::Message() << s.name << ", program " << program);
            ProgramSettings settings = ProgramSettings::factory(program);
            settings.values[s.index] = s.value;
            expectIdenticalRenders(sampleRate, settings, signal, 31u);
        }
    }
}

TEST(EngineExactness, ChangesDuringARenderMatchThePlainCode)
{
    // Parameters moved while the sound runs (automation, MIDI controllers), filter types and
    // waveforms switched back and forth (a core that was left keeps its frozen state for when it
    // comes back), and LFO restarts; each takes effect at its own sample.
    struct Case
    {
        const char* name;
        int program;
        std::vector<Change> changes;
    };
    std::vector<Change> cutoffSweep;
    std::vector<Change> typeSwitches;
    std::vector<Change> everything;
    for (int i = 0; i < 60; ++i)
    {
        cutoffSweep.push_back({150 + i * 333, 1, static_cast<float>(i % 17) / 16.0f});
        typeSwitches.push_back({97 + i * 1001, 3, static_cast<float>((i * 3) % 5) / 5.0f});
    }
    for (int i = 0; i < 240; ++i)
    {
        const int frame = 40 + i * 241 + (i % 7) * 13;
        switch (i % 8)
        {
        case 0:
            everything.push_back({frame, 3, static_cast<float>(i % 5) / 5.0f});
            break;
        case 1:
            everything.push_back({frame, 7, static_cast<float>(i % 7) / 6.0f});
            break;
        case 2:
            everything.push_back({frame, 2, static_cast<float>(i % 11) / 10.0f});
            break;
        case 3:
            everything.push_back({frame, -1, 0.0f});
            break;
        case 4:
            everything.push_back({frame, 9, static_cast<float>(i % 9) / 8.0f});
            break;
        case 5:
            everything.push_back({frame, 12, static_cast<float>(i % 3) / 2.0f});
            break;
        case 6:
            everything.push_back({frame, 5, static_cast<float>(i % 13) / 12.0f});
            break;
        default:
            everything.push_back({frame, 1, static_cast<float>(i % 19) / 18.0f});
            everything.push_back({frame, 10, static_cast<float>(i % 4) / 3.0f});
            break;
        }
    }
    // Phases and increments on both sides of where the LFO ticks may skip the range checks (a
    // phase below 320, an increment of at most 32 table units), for table and noise waveforms.
    std::vector<Change> phaseEdges;
    const float edgePhases[] = {319.99f, 320.0f, 400.0f, 511.99f, 512.0f, 255.99f, -0.5f, 0.0f};
    const float edgeRates[] = {5000.0f, 5534.0f, 5535.0f, 9000.0f, -3.0f, 2.0f};
    for (int i = 0; i < 48; ++i)
    {
        const int frame = 300 + i * 1187;
        phaseEdges.push_back({frame, -1, edgePhases[i % std::size(edgePhases)]});
        phaseEdges.push_back({frame + 400, -2, edgeRates[i % std::size(edgeRates)]});
        phaseEdges.push_back({frame + 800, 7, static_cast<float>(i % 7) / 6.0f});
    }
    const Case cases[] = {
        {"LFO phases and rates at the edges of the branch-free ticks", 2, phaseEdges},
        {"cutoff automation", 1, cutoffSweep},
        {"filter type switches, sample-and-hold", 4, typeSwitches},
        {"filter type switches, noise", 6, typeSwitches},
        {"type, waveform, resonance, drive, width, rate, cutoff, envelope and LFO restarts", 2,
         everything},
    };
    const float sampleRate = 44100.0f;
    TestSignal signal = TestSignal::make(60000, sampleRate);
    // A non-finite input while the types change takes the recovery path at a run's edge too.
    signal.left[30097] = std::nanf("");
    signal.right[40000] = INFINITY;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        expectIdenticalRenders(sampleRate, ProgramSettings::factory(c.program), signal, 7u,
                               c.changes);
    }
}
