#include "Lfo.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr float randScale = 0x1p-31f; // rand() onto 0..1

float randomUnit() noexcept
{
    return static_cast<float>(std::rand()) * randScale;
}
} // namespace

Lfo::Lfo(float rate) noexcept
    : phase(0.0f), increment(255.0f / rate), sampleRate(rate), output(0.0f), holdValue(0.0f),
      noiseState(0.0f)
{
    for (int j = 0; j < numTableEntries; ++j)
    {
        const float position = static_cast<float>(j);
        // One cycle over 256 entries; the guard entry 256 is the same computation, which lands
        // close to but not exactly on 0.
        sineTable[j] = std::sin(position * 0.00390625f * 6.2831855f);

        // 0 at 0, 1 at 64, 0 at 128, -1 at 192, back to 0 at 256.
        if (j < 64)
        {
            triangleTable[j] = position / 64.0f;
        }
        else if (j < 128)
        {
            triangleTable[j] = (128.0f - position) / 64.0f;
        }
        else if (j < 192)
        {
            triangleTable[j] = -(position - 128.0f) / 64.0f;
        }
        else if (j < 256)
        {
            triangleTable[j] = (position - 256.0f) / 64.0f;
        }
        else
        {
            triangleTable[j] = 0.0f;
        }

        // A rising ramp from -1 at 0 to exactly +1 at 255; the guard entry starts the next cycle.
        sawTable[j] = j < 256 ? 2.0f * position / 255.0f - 1.0f : -1.0f;

        squareTable[j] = (j < 128 || j == 256) ? 1.0f : -1.0f;
    }
}

Lfo::~Lfo() = default;

float Lfo::wrapOutOfRange(float p) noexcept
{
    // Only reachable through out-of-range settings (an lfowidth far outside 0..1, a negative
    // rate, a stored phase): bring the phase into one cycle so the table reads stay in bounds.
    // A NaN or infinite phase restarts the cycle.
    p = p - 256.0f * std::floor(p / 256.0f);
    if (!(p >= 0.0f && p < 256.0f))
    {
        p = 0.0f;
    }
    return p;
}

float Lfo::tick(int waveform) noexcept
{
    TickState state{phase.load(std::memory_order_relaxed), output, holdValue, noiseState};
    const float value =
        tickOn(state, increment.load(std::memory_order_relaxed), waveform, randomUnit);
    phase.store(state.phase, std::memory_order_relaxed);
    output = state.output;
    holdValue = state.holdValue;
    noiseState = state.noiseState;
    return value;
}
