/*
 * Exercises Engine end to end: LFO rates chosen by setSync, the defaults the constructor derives
 * from the sample rate, the envelope follower's ceiling, how filter-type settings are quantised,
 * stereo LFO width, dither on silence, recovery from non-finite input or settings, allocation-free
 * processing and bit-exact golden renders. Most tests build an engine through makeEngine, which
 * constructs it and then applies a ProgramSettings, so the settings are in place before the first
 * process call. Where a hand-written loop is compared with a renderInterleaved result, the loop
 * seeds std::srand with the same number it passes to renderInterleaved, so frames match bit for
 * bit. Comparisons go through bitsOf, so equality means identical float bits.
 */
#include "Engine.h"
#include "AllocationCounter.h"
#include "BitsOf.h"
#include "ProgramSettings.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Returns the engine on the heap so a test can hold several at once. The settings are applied
// after construction.
std::unique_ptr<Engine> makeEngine(float sampleRate, const ProgramSettings& settings)
{
    auto engine = std::make_unique<Engine>(sampleRate);
    settings.applyTo(*engine);
    return engine;
}
} // namespace

TEST(Engine, SetSyncGivesTheRateOfEachMode)
{
    struct Case
    {
        int mode;
        float bpm;
        float rate;
        double cyclesPerSecond; // f, before the 255 / sampleRate scaling
    };
    // The mode 1 rows are free-running and ignore bpm: rate 0 gives 0.02, rate 1 gives 50, and
    // rate 0.5 gives 0.0625 * 49.98 + 0.02, so the curve is not linear. Synced modes ignore the
    // rate: at 120 bpm the beat is 2 per second, and modes 2..7 give 8, 4, 2, 1, 0.5 and 0.25,
    // modes 8..13 give those times 1.5, and modes 14..19 give them times 4/3. Modes 0, 20 and -3
    // lie outside 1..19, and their rate itself becomes the cycles per second.
    const Case cases[] = {
        {1, 120.0f, 0.0f, 0.02},
        {1, 120.0f, 1.0f, 50.0},
        {1, 90.0f, 0.5f, 0.0625 * 49.98 + 0.02},
        {2, 120.0f, 0.3f, 8.0},
        {3, 120.0f, 0.3f, 4.0},
        {4, 120.0f, 0.7f, 2.0},
        {5, 120.0f, 0.3f, 1.0},
        {6, 120.0f, 0.3f, 0.5},
        {7, 120.0f, 0.3f, 0.25},
        {8, 120.0f, 0.3f, 12.0},
        {9, 120.0f, 0.3f, 6.0},
        {10, 120.0f, 0.3f, 3.0},
        {11, 120.0f, 0.3f, 1.5},
        {12, 120.0f, 0.3f, 0.75},
        {13, 120.0f, 0.3f, 0.375},
        {14, 120.0f, 0.3f, 32.0 / 3},
        {15, 120.0f, 0.3f, 16.0 / 3},
        {16, 120.0f, 0.3f, 8.0 / 3},
        {17, 120.0f, 0.3f, 4.0 / 3},
        {18, 120.0f, 0.3f, 2.0 / 3},
        {19, 120.0f, 0.3f, 1.0 / 3},
        {4, 90.0f, 0.3f, 1.5},
        {19, 90.0f, 0.3f, 0.25},
        {2, 174.0f, 0.3f, 11.6},
        {0, 120.0f, 0.5f, 0.5},
        {20, 120.0f, 0.5f, 0.5},
        {-3, 120.0f, 2.5f, 2.5},
    };
    // Two sample rates show that only the final 255 / sampleRate scaling depends on the rate.
    for (float sampleRate : {44100.0f, 96000.0f})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.bpm << " bpm, rate "
                                            << c.rate << ", " << sampleRate << " Hz");
            Engine engine(sampleRate);
            engine.bpm = c.bpm;
            engine.setSync(c.mode, c.rate);
            // Example: mode 4 at 120 bpm and 44100 Hz gives 2 * 255 / 44100, about 0.0115646 phase
            // units per sample.
            const double expected = c.cyclesPerSecond * 255.0 / sampleRate;
            // The tolerance is relative, a few float ulps, so both the tiny 0.02 rate and the 50
            // rate are checked equally tightly.
            EXPECT_NEAR(engine.leftLfo.increment.load(), expected, expected * 2.0e-6);
            // With both LFOs at the engine's sample rate they get the same increment.
            EXPECT_EQ(engine.rightLfo.increment.load(), engine.leftLfo.increment.load());
        }
    }
    // Each LFO uses its own sample rate.
    Engine engine(44100.0f);
    // Only the left LFO's rate is changed. The two expectations then show that setSync divides by
    // each LFO's own sampleRate field.
    engine.leftLfo.sampleRate = 48000.0f;
    // Mode 4 at the default 120 bpm gives 2 cycles per second, whatever the rate argument.
    engine.setSync(4, 0.0f);
    EXPECT_FLOAT_EQ(engine.leftLfo.increment.load(), 2.0f * 255.0f / 48000.0f);
    EXPECT_FLOAT_EQ(engine.rightLfo.increment.load(), 2.0f * 255.0f / 44100.0f);
}

TEST(Engine, SyncModeConstantsAreExact)
{
    // The dotted and triplet modes multiply the plain ones by 1.5 and by the float 1.3333334,
    // in this order; 1.3333333 would run 14..19 a last bit slower.
    struct Case
    {
        int mode;
        float multiple;
        float factor;
    };
    const Case cases[] = {{8, 4.0f, 1.5f},         {13, 0.125f, 1.5f},      {14, 4.0f, 1.3333334f},
                          {15, 2.0f, 1.3333334f},  {16, 1.0f, 1.3333334f},  {17, 0.5f, 1.3333334f},
                          {18, 0.25f, 1.3333334f}, {19, 0.125f, 1.3333334f}};
    // At 97 bpm the beat rate is not a short binary fraction, so a different order of rounding
    // would show up in the last bit.
    for (const float bpm : {120.0f, 97.0f})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << bpm << " bpm");
            Engine engine(44100.0f);
            engine.bpm = bpm;
            engine.setSync(c.mode, 0.3f);
            const float b = bpm / 60.0f;
            // The expected value is built in the order beat, multiple, factor, then 255 / 44100,
            // because the check compares bits and any other order could round differently.
            const float f = c.multiple == 1.0f ? b * c.factor : b * c.multiple * c.factor;
            EXPECT_EQ(bitsOf(engine.leftLfo.increment.load()), bitsOf(f * 255.0f / 44100.0f));
        }
    }
}

TEST(Engine, ConstructionFollowsTheSampleRate)
{
    // 88200 Hz is twice 44100, so every value derived from the sample rate lands on a round
    // number.
    Engine engine(88200.0f);
    EXPECT_EQ(engine.bpm.load(), 120.0f);
    EXPECT_FLOAT_EQ(engine.envelopeRate.load(), 200.0f);
    // The scale is 1 / (weight + 1), here 1 / 2001.
    EXPECT_FLOAT_EQ(engine.smoothingWeight, 2000.0f);
    EXPECT_FLOAT_EQ(engine.smoothingScale, 1.0f / 2001.0f);
    // The gains are compared exactly, so the constructor must store the float 0.8f itself.
    EXPECT_EQ(engine.volumeGain.load(), 0.8f);
    EXPECT_EQ(engine.inputDrive.load(), 0.8f);
    // The factor is 44100 / sampleRate, here 0.5.
    EXPECT_FLOAT_EQ(engine.leftFilter.bandPass.sampleRateFactor.load(), 0.5f);
    // The default increment is 255 / sampleRate, which is one cycle per second.
    EXPECT_FLOAT_EQ(engine.leftLfo.increment.load(), 255.0f / 88200.0f);
    // Every parameter starts at 0 until a ProgramSettings is applied.
    for (const auto& p : engine.params)
    {
        EXPECT_EQ(p.load(), 0.0f);
    }
}

TEST(Engine, EnvelopeFollowerNeverExceedsOne)
{
    struct Case
    {
        const char* name;
        float left;
        float right;
    };
    // The NaN and opposite-infinity cases follow the case names, which expect these inputs to
    // drive the follower toward 1 rather than poisoning it.
    const Case cases[] = {
        {"average magnitude exactly 1", 1.0f, 1.0f},
        {"loud", 10.0f, -30.0f},
        {"NaN input feeds 1", std::nanf(""), 0.0f},
        {"opposite infinities feed 1", std::numeric_limits<float>::infinity(),
         -std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Engine engine(44100.0f);
        engine.params[11] = 0.0f; // fastest follower: 100 samples
        for (int n = 0; n < 5000; ++n)
        {
            float l = c.left;
            float r = c.right;
            engine.process(&l, &r);
            // The ceiling must hold on every sample. The assertion stops the case at the first one
            // above 1.
            ASSERT_LE(engine.envelopeLevel, 1.0f);
        }
        // After 5000 samples, 50 times the 100-sample follower time, the level must have nearly
        // reached 1. So the follower does more than clamp, and it still works after NaN or
        // infinite input.
        EXPECT_GT(engine.envelopeLevel, 0.99f);
    }
}

TEST(Engine, UpperFilterTypeValuesPassThroughTheOversamplingPathOnly)
{
    // Filter type values of 0.5 and above (types 4, 5, 6) and anything else outside 1..3 run no
    // core: all of them must sound exactly like type 4.
    const TestSignal signal = TestSignal::make(4000, 44100.0f);
    ProgramSettings settings = ProgramSettings::factory(1);
    settings.values[3] = 0.6f;
    const std::vector<float> typeFour =
        renderInterleaved(*makeEngine(44100.0f, settings), signal, 5u);
    for (float value : {0.5f, 0.8f, 1.0f, 1.7f, -0.5f, 1.0e9f, -1.0e9f,
                        std::numeric_limits<float>::infinity(), std::nanf("")})
    {
        SCOPED_TRACE(value);
        settings.values[3] = value;
        const bool lowPass = std::isnan(value); // NaN quantises to 0, i.e. type 1
        auto engine = makeEngine(44100.0f, settings);
        const std::vector<float> out = renderInterleaved(*engine, signal, 5u);
        // Vector equality is element by element. Every value except NaN must reproduce type 4
        // exactly, and NaN must differ from it.
        EXPECT_EQ(out == typeFour, !lowPass);
    }
}

TEST(Engine, LfoWidthOffsetsTheLeftChannel)
{
    // Same input on both channels and a table waveform: with width 0 both channels see the same
    // LFO value and come out identical; with width 1 the left LFO runs half a cycle ahead.
    const TestSignal signal = TestSignal::make(20000, 44100.0f);
    ProgramSettings settings = ProgramSettings::factory(1); // sine LFO on a low-pass
    settings.values[4] = 1.0f;                              // full LFO depth
    for (float width : {0.0f, 1.0f})
    {
        SCOPED_TRACE(width);
        settings.values[12] = width;
        auto engine = makeEngine(44100.0f, settings);
        // Seeded before the loop so each width sees the same sequence of random draws.
        std::srand(3u);
        int differing = 0;
        for (size_t i = 0; i < signal.left.size(); ++i)
        {
            float l = signal.left[i];
            // The left signal is fed to both channels, so any difference between the outputs comes
            // from the LFO offset alone.
            float r = signal.left[i];
            engine->process(&l, &r);
            differing += bitsOf(l) != bitsOf(r) ? 1 : 0;
        }
        if (width == 0.0f)
        {
            EXPECT_EQ(differing, 0);
        }
        else
        {
            // With a half-cycle offset, more than 19000 of the 20000 frames must differ.
            EXPECT_GT(differing, 19000);
        }
        // Subtracting one increment gives the phase each LFO held before its last tick. The left
        // one should lead by 128 * width, half of the 256-unit cycle at width 1, wrapped by fmod.
        const float expectedLeft = std::fmod(engine->rightLfo.phase.load() -
                                                 engine->rightLfo.increment.load() + 128.0f * width,
                                             256.0f);
        EXPECT_NEAR(engine->leftLfo.phase.load() - engine->leftLfo.increment.load(), expectedLeft,
                    1.0e-3f);
    }
}

TEST(Engine, SilenceGivesOnlyDither)
{
    Engine engine(44100.0f);
    ProgramSettings::factory(0).applyTo(engine);
    // Fixed seed, so the dither, and hence this test, is repeatable.
    std::srand(11u);
    float peak = 0.0f;
    bool anyNonZero = false;
    for (int n = 0; n < 10000; ++n)
    {
        float l = 0.0f;
        float r = 0.0f;
        engine.process(&l, &r);
        anyNonZero = anyNonZero || l != 0.0f || r != 0.0f;
        peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
    }
    // A nonzero sample proves dither is added to silence, and the 1e-6 peak bounds its size.
    EXPECT_TRUE(anyNonZero);
    EXPECT_LT(peak, 1.0e-6f);
}

TEST(Engine, RecoversFromNonFiniteInputAndSettings)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    struct Case
    {
        const char* name;
        int program;
        int paramIndex; // -1: the event is one bad left input sample
        float badValue;
        int duration; // samples the bad parameter value stays
    };
    // Input events replace one left sample at frame 3000. Parameter events hold the bad value for
    // duration frames, after which the program's own value is written back.
    const Case cases[] = {
        {"NaN input, low-pass", 1, -1, nan, 1},
        {"inf input, band-pass", 2, -1, inf, 1},
        {"-inf input, high-pass", 4, -1, -inf, 1},
        {"4e12 input, low-pass", 3, -1, 4.0e12f, 1},
        {"4e12 input, noise band-pass", 6, -1, 4.0e12f, 1},
        {"infinite cutoff, then finite", 1, 1, inf, 300},
        {"NaN cutoff, then finite", 9, 1, nan, 300},
        {"NaN envelope speed, then finite", 5, 11, nan, 50},
        {"NaN resonance, then finite", 8, 2, nan, 50},
        {"NaN LFO width, then finite", 7, 12, nan, 50},
    };
    const int eventAt = 3000;
    const int numFrames = 12000;
    const TestSignal signal = TestSignal::make(numFrames, 44100.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ProgramSettings settings = ProgramSettings::factory(c.program);
        auto engine = makeEngine(44100.0f, settings);
        // A second engine with the same settings never sees the event and provides the reference.
        auto clean = makeEngine(44100.0f, settings);
        const std::vector<float> reference = renderInterleaved(*clean, signal, 8u);

        // The same seed, 8u, as the reference render, so the frames before the event match bit for
        // bit.
        std::srand(8u);
        float peak = 0.0f;
        float peakReference = 0.0f;
        for (int n = 0; n < numFrames; ++n)
        {
            const size_t i = static_cast<size_t>(n);
            float l = signal.left[i];
            float r = signal.right[i];
            if (c.paramIndex < 0 && n == eventAt)
            {
                l = c.badValue;
            }
            if (c.paramIndex >= 0 && n == eventAt)
            {
                engine->params[c.paramIndex] = c.badValue;
            }
            if (c.paramIndex >= 0 && n == eventAt + c.duration)
            {
                // Restores the value from the program, not a made-up default, so the end of the
                // render can be compared with the clean reference.
                engine->params[c.paramIndex] = settings.values[c.paramIndex];
            }
            engine->process(&l, &r);
            if (n < eventAt)
            {
                // Before the event both engines have had identical input and identical random
                // draws, so any difference would mean the engines share state or the run is not
                // deterministic.
                ASSERT_EQ(bitsOf(l), bitsOf(reference[2 * i])) << "n = " << n;
                ASSERT_EQ(bitsOf(r), bitsOf(reference[2 * i + 1])) << "n = " << n;
            }
            // The output stays finite even while a bad setting lasts: a channel whose filter
            // state breaks down gives 0 and restarts.
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "n = " << n;
            // The last 4000 frames, from frame 8000 on, are taken as the recovered region. Only
            // the left channel's peak is compared.
            if (n >= numFrames - 4000)
            {
                peak = std::max(peak, std::fabs(l));
                peakReference = std::max(peakReference, std::fabs(reference[2 * i]));
            }
        }
        // The smoothed cutoff and the envelope level persist between samples, so they must not
        // stay NaN or infinite after the event.
        EXPECT_TRUE(std::isfinite(engine->smoothedCutoff));
        EXPECT_TRUE(std::isfinite(engine->envelopeLevel));
        // Back to a sane level in the end: neither silent nor blown up.
        EXPECT_GT(peak, 0.2f * peakReference);
        EXPECT_LT(peak, 5.0f * peakReference);
    }
}

TEST(Engine, ProcessAllocatesNothing)
{
    const TestSignal signal = TestSignal::make(3000, 48000.0f);
    Engine engine(48000.0f);
    // Read after the engine is built, so only allocations made while settings are applied and
    // samples processed are counted.
    const long before = AllocationCounter::count();
    for (int program = 0; program < ProgramSettings::numFactoryPrograms; ++program)
    {
        // applyTo runs inside the measured window, so switching between factory programs must not
        // allocate either.
        ProgramSettings::factory(program).applyTo(engine);
        for (size_t i = 0; i < signal.left.size(); ++i)
        {
            float l = signal.left[i];
            float r = signal.right[i];
            engine.process(&l, &r);
        }
    }
    EXPECT_EQ(AllocationCounter::count(), before);

    // The counter does count: this test would notice an allocation.
    auto probe = std::make_unique<int>(1);
    EXPECT_GT(AllocationCounter::count(), before);
}

TEST(Engine, GoldenRenders)
{
    // Snapshots of short renders, to guard refactoring; they prove "unchanged", not "right".
    // Run with KIV_PRINT_GOLDEN=1 to print fresh values.
    struct Case
    {
        const char* name;
        int program;
        float sampleRate;
        uint32_t expected[4]; // bits of left[1000], right[1000], left[4095], right[4095]
    };
    const Case cases[] = {
        {"Lfo Sine 1/4 LP at 44100 Hz",
         1,
         44100.0f,
         {0x3bb76013u, 0xbda8b69au, 0x3e6f4ee0u, 0x3e098392u}},
        {"Noisy Mod BP at 48000 Hz",
         6,
         48000.0f,
         {0xbd2e3dd8u, 0x3e2403bdu, 0xbe4d1391u, 0x3bd1fca2u}},
    };
    // Only the variable's presence matters, not its value.
    const bool print = std::getenv("KIV_PRINT_GOLDEN") != nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TestSignal signal = TestSignal::make(4096, c.sampleRate);
        auto engine = makeEngine(c.sampleRate, ProgramSettings::factory(c.program));
        const std::vector<float> out = renderInterleaved(*engine, signal, 2024u);
        // The output is interleaved left, right, so frame 1000 sits at indices 2000 and 2001 and
        // frame 4095 at 8190 and 8191.
        const uint32_t actual[4] = {bitsOf(out[2000]), bitsOf(out[2001]), bitsOf(out[8190]),
                                    bitsOf(out[8191])};
        if (print)
        {
            std::printf("%s: { 0x%08xu, 0x%08xu, 0x%08xu, 0x%08xu }\n", c.name, actual[0],
                        actual[1], actual[2], actual[3]);
            // In print mode nothing is compared, so the test passes while it prints new snapshots.
            continue;
        }
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(actual[i], c.expected[i]) << "value " << i;
        }
    }
}
