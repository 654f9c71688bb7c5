/*
 * Checks Lfo: its four 257-entry tables (sine, triangle, saw and square, each with a guard entry
 * at 256 read between phases 255 and 256), interpolated reads at a phase wrapped into 0..256, the
 * smoother on each tick's output, sample-and-hold on waveform 4, noise on every other number
 * outside 0..4, and the ±1 bound on every waveform. A tick returns (19 * previous + value) * 0.05,
 * so the output keeps 0.95 of the old output and takes 0.05 of the new value. Tests seed
 * std::srand right before ticking because the sample-and-hold and the noise draw from it.
 */
#include "Lfo.h"
#include "BitsOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The raw waveform value at a phase: with the smoother's output at 0 the tick returns
// value * 0.05.
float rawValueAt(int waveform, float phase)
{
    Lfo lfo(44100.0f);
    lfo.phase = phase;
    // A new oscillator's previous output is 0, so dividing by 0.05 gives back the waveform value.
    return lfo.tick(waveform) / 0.05f;
}

float randomUnitFromSeed(unsigned seed)
{
    std::srand(seed);
    // Uses the same first draw after seeding, scaled by 2^-31, that the sample-and-hold test
    // expects the oscillator to make.
    return static_cast<float>(std::rand()) * 0x1p-31f;
}
} // namespace

TEST(Lfo, TablesReadAtChosenPhases)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        int waveform;
        float phase;
        float expected;
    };
    // Phases are wrapped by whole cycles of 256: 320 and 832 read as 64, and -192 reads as 64 too.
    // NaN and both infinities restart the cycle at 0, where the saw reads -1.
    const Case cases[] = {
        {"sine at 0", 0, 0.0f, 0.0f},
        {"sine peak at 64", 0, 64.0f, 1.0f},
        {"sine trough at 192", 0, 192.0f, -1.0f},
        {"triangle peak at 64", 1, 64.0f, 1.0f},
        {"triangle trough at 192", 1, 192.0f, -1.0f},
        {"triangle halfway up", 1, 32.5f, 32.5f / 64.0f},
        {"saw starts at -1", 2, 0.0f, -1.0f},
        {"saw halfway down its fall at 255.5", 2, 255.5f, 0.0f},
        {"square high", 3, 10.0f, 1.0f},
        {"square low", 3, 200.0f, -1.0f},
        {"square halfway down at 127.5", 3, 127.5f, 0.0f},
        {"phase 256..512 wraps once", 1, 256.0f + 64.0f, 1.0f},
        {"out of range: 64 + 3 cycles", 1, 64.0f + 768.0f, 1.0f},
        {"out of range: negative", 1, -192.0f, 1.0f},
        {"out of range: huge", 1, 1.0e30f, 0.0f},
        {"NaN restarts the cycle", 2, std::nanf(""), -1.0f},
        {"inf restarts the cycle", 2, inf, -1.0f},
        {"-inf restarts the cycle", 2, -inf, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The tolerance allows for the sine table's float rounding.
        EXPECT_NEAR(rawValueAt(c.waveform, c.phase), c.expected, 2.0e-6f);
    }
}

TEST(Lfo, GuardEntriesCloseEachCycle)
{
    // Entry 256 is read when the phase lies between 255 and 256. Square and sine lead back to
    // their start; the triangle ends at 0; the saw's guard is its next cycle's -1.
    const Lfo lfo(44100.0f);
    EXPECT_EQ(lfo.squareTable[256], 1.0f);
    EXPECT_EQ(lfo.triangleTable[256], 0.0f);
    EXPECT_EQ(lfo.sawTable[256], -1.0f);
    // The expected guard is computed with the same float constants, 1/256 and 2 pi as a float, so
    // the comparison can be exact.
    EXPECT_EQ(lfo.sineTable[256], std::sin(256.0f * 0.00390625f * 6.2831855f));

    struct Case
    {
        const char* name;
        int waveform;
        float phase;
        float expected;
    };
    const Case cases[] = {
        {"square three quarters back up", 3, 255.75f, 0.5f},
        {"triangle halfway to the guard", 1, 255.5f, -1.0f / 128.0f},
        {"saw three quarters down its fall", 2, 255.75f, -0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Example for the square at 255.75: 0.25 * T[255] + 0.75 * T[256] = 0.25 * -1 + 0.75 * 1 =
        // 0.5.
        EXPECT_EQ(rawValueAt(c.waveform, c.phase), c.expected);
    }
}

TEST(Lfo, SawTableAndInterpolationKeepTheirOperationOrder)
{
    // The last bit of each value depends on the order of the operations: the saw entry is
    // 2 j / 255 - 1, and a read between entries is (1 - fr) T[i] + fr T[i + 1].
    const Lfo tables(44100.0f);
    for (int j = 0; j < 256; ++j)
    {
        const float expected = 2.0f * static_cast<float>(j) / 255.0f - 1.0f;
        ASSERT_EQ(bitsOf(tables.sawTable[j]), bitsOf(expected)) << "entry " << j;
    }

    const float* const tableOf[] = {tables.sineTable, tables.triangleTable, tables.sawTable,
                                    tables.squareTable};
    for (int waveform = 0; waveform < 4; ++waveform)
    {
        for (int step = 0; step < 256 * 16; ++step)
        {
            // Steps of 1/16 give 16 points per entry, and the 1/128 offset keeps every phase off
            // an exact entry, so each read interpolates.
            const float phase = static_cast<float>(step) * (1.0f / 16.0f) + 1.0f / 128.0f;
            const int i = static_cast<int>(std::floor(phase));
            const float fr = phase - static_cast<float>(i);
            const float* t = tableOf[waveform];
            // Written in the same order as the oscillator's read, so the bits can be compared.
            const float value = (1.0f - fr) * t[i] + fr * t[i + 1];
            Lfo lfo(44100.0f);
            lfo.phase = phase;
            // A new oscillator's smoother output is 0, so the tick returns (0 * 19 + v) * 0.05.
            ASSERT_EQ(bitsOf(lfo.tick(waveform)), bitsOf((0.0f * 19.0f + value) * 0.05f))
                << "waveform " << waveform << " at phase " << phase;
        }
    }
}

TEST(Lfo, FirstTicksOfANewOscillator)
{
    Lfo sine(44100.0f);
    // The first tick reads the sine at phase 0, then advances the phase by the default
    // one-cycle-per-second increment.
    EXPECT_EQ(sine.tick(0), 0.0f);
    EXPECT_EQ(sine.phase.load(), 255.0f / 44100.0f);

    // The square is 1 while the phase stays below 127, so the smoother climbs as 1 - 0.95^n.
    Lfo square(44100.0f);
    double expected = 1.0;
    for (int n = 1; n <= 500; ++n)
    {
        expected *= 0.95;
        // Example: after the first tick the output is 0.05, after the second 0.0975, which is 1 -
        // 0.95^2.
        ASSERT_NEAR(square.tick(3), 1.0 - expected, 1.0e-6) << "n = " << n;
    }
}

TEST(Lfo, SampleAndHoldDrawsOnlyOnANewCycle)
{
    const unsigned seed = 777u;
    // The first draw after seeding, mapped from 0..1 to -1..1.
    const float expectedHold = (randomUnitFromSeed(seed) - 0.5f) * 2.0f;
    struct Case
    {
        const char* name;
        float phase;
        bool draws;
    };
    const Case cases[] = {
        {"256 wraps to 0 and draws", 256.0f, true},
        {"300 wraps and draws", 300.0f, true},
        {"far beyond one cycle still draws", 5000.0f, true},
        {"inside the cycle holds", 100.0f, false},
        {"negative holds", -10.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Lfo lfo(44100.0f);
        // A marker value, so the check below can tell whether a draw replaced it.
        lfo.holdValue = 0.25f;
        lfo.phase = c.phase;
        std::srand(seed);
        const float out = lfo.tick(4);
        // A phase at or beyond 256 means a new cycle and a fresh draw. A phase inside the cycle,
        // or a negative one, keeps the marker.
        EXPECT_EQ(lfo.holdValue, c.draws ? expectedHold : 0.25f);
        // The held value passes through the same smoother as the table waveforms.
        EXPECT_EQ(out, (0.0f * 19.0f + lfo.holdValue) * 0.05f);
        EXPECT_GE(lfo.phase.load(), 0.0f);
        EXPECT_LT(lfo.phase.load(), 256.0f);
    }
    Lfo wrapped(44100.0f);
    wrapped.phase = 256.0f;
    wrapped.tick(4);
    // 256 wraps to 0 before the step, so after one tick the phase is exactly one increment.
    EXPECT_EQ(wrapped.phase.load(), 255.0f / 44100.0f);
}

TEST(Lfo, EveryOtherWaveformNumberIsTheSameNoise)
{
    const auto render = [](int waveform)
    {
        Lfo lfo(44100.0f);
        // Every render starts from the same seed, so equal waveforms must give equal vectors.
        std::srand(4242u);
        std::vector<float> out;
        for (int n = 0; n < 200; ++n)
        {
            out.push_back(lfo.tick(waveform));
        }
        return out;
    };
    const std::vector<float> noise = render(5);
    // Numbers just outside 0..4 and very large ones of either sign must all choose the noise.
    for (int waveform : {6, 7, -1, 1 << 24, -(1 << 24)})
    {
        SCOPED_TRACE(waveform);
        EXPECT_EQ(render(waveform), noise);
    }
    // It really is random: a different seed gives a different signal, and it moves.
    Lfo other(44100.0f);
    std::srand(99u);
    EXPECT_NE(other.tick(5), noise[0]);
    // Two samples far apart differ, so the noise is not stuck at one value.
    EXPECT_NE(noise[100], noise[150]);
}

TEST(Lfo, EveryWaveformStaysWithinPlusMinusOne)
{
    for (int waveform = -1; waveform <= 7; ++waveform)
    {
        SCOPED_TRACE(waveform);
        Lfo lfo(44100.0f);
        lfo.increment = 50.0f * 255.0f / 44100.0f; // the fastest free-running rate
        // Seeded so the sample-and-hold and noise runs are repeatable.
        std::srand(1u);
        float peak = 0.0f;
        for (int n = 0; n < 200000; ++n)
        {
            const float v = lfo.tick(waveform);
            ASSERT_LE(std::fabs(v), 1.0f) << "n = " << n;
            peak = std::max(peak, std::fabs(v));
        }
        // A peak above 0.3 shows each waveform actually moves after smoothing, so the bound is not
        // met trivially by a silent output.
        EXPECT_GT(peak, 0.3f);
    }
}
