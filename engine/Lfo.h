#pragma once

#include <atomic>

// A low-frequency oscillator giving one modulation value in -1..1 per tick. Waveforms 0..3 read
// one of four wave tables (sine, triangle, rising saw, square) with linear interpolation; 4 is a
// sample-and-hold that draws a new random value at the start of every cycle; any other number
// is smoothed noise, a new low-passed random value every tick. Every waveform then passes a
// one-pole smoother of about 20 samples. One cycle is 256 table units of phase; the phase
// advances by `increment` per tick. Random values come from the C library's rand(), shared with
// the engine's dither and never seeded here.
class Lfo
{
public:
    static constexpr int tableLength = 256;                 // table units per cycle
    static constexpr int numTableEntries = tableLength + 1; // plus one guard entry

    explicit Lfo(float sampleRate) noexcept;
    virtual ~Lfo();

    // Returns this tick's value (belonging to the phase on entry) and advances the phase.
    float tick(int waveform) noexcept;

    // What a tick changes, for a caller that keeps it in registers over a run of ticks.
    struct TickState
    {
        float phase;
        float output;
        float holdValue;
        float noiseState;
    };

    // tick() on `state` with the given increment: the same arithmetic, value for value.
    // drawUnit() is called for each random value in 0..1 the waveform needs (every tick for
    // noise, at the start of a cycle for the sample-and-hold), in place of a rand() draw.
    template <typename Draw>
    float tickOn(TickState& state, float increment, int waveform, Draw&& drawUnit) const noexcept
    {
        float p = state.phase;
        bool wrapped = false;
        // The engine and the processor keep the phase in 0 <= p < 512, where one subtraction of
        // 256 brings it into the table. Anything else is wrapped; a phase of 256 or more still
        // counts as the start of a new cycle for the sample-and-hold.
        if (!(p >= 0.0f && p < 512.0f))
        {
            wrapped = p >= 256.0f;
            p = wrapOutOfRange(p);
        }
        else if (p >= 256.0f)
        {
            p = p - 256.0f;
            wrapped = true;
        }

        // p is now in 0 <= p < 256, where truncation is floor (and needs no library call).
        const int index = static_cast<int>(p);
        const float fraction = p - static_cast<float>(index);
        state.phase = p + increment;

        float value;
        switch (waveform)
        {
        case 0:
        case 1:
        case 2:
        case 3:
            value = readTable(tableOf(waveform), index, fraction);
            break;
        case 4:
            if (wrapped)
            {
                state.holdValue = (drawUnit() - 0.5f) * 2.0f;
            }
            value = state.holdValue;
            break;
        default:
            value = noiseStep(state, drawUnit());
            break;
        }

        return smooth(state, value);
    }

    // tickOn for a caller that has made sure the phase on entry lies in 0 <= p < 512 (for
    // example for a whole run of ticks with a small increment): the same arithmetic, value for
    // value, without a branch. tickTable serves the four table waveforms (table is one of this
    // object's tables), tickNoise the noise waveform with its draw (0..1).
    static float tickTable(TickState& state, float increment, const float* table) noexcept
    {
        const float p = wrapInRange(state, increment);
        const int index = static_cast<int>(p);
        const float fraction = p - static_cast<float>(index);
        return smooth(state, readTable(table, index, fraction));
    }

    static float tickNoise(TickState& state, float increment, float draw) noexcept
    {
        wrapInRange(state, increment);
        return smooth(state, noiseStep(state, draw));
    }

    // The table of waveform 0..3.
    const float* tableOf(int waveform) const noexcept
    {
        switch (waveform)
        {
        case 0:
            return sineTable;
        case 1:
            return triangleTable;
        case 2:
            return sawTable;
        default:
            return squareTable;
        }
    }

    // Table units; written by the engine (left channel's offset) and the processor (resets).
    std::atomic<float> phase;
    // Table units per sample: f * 255 / sampleRate for a rate of f, written by Engine::setSync.
    std::atomic<float> increment;
    // Hz; written by the processor on a sample-rate change.
    std::atomic<float> sampleRate;

    float output;
    float holdValue;
    float noiseState;
    float sineTable[numTableEntries];
    float triangleTable[numTableEntries];
    float sawTable[numTableEntries];
    float squareTable[numTableEntries];

private:
    static float wrapOutOfRange(float phase) noexcept;

    // A table read between entry index and the next, fraction 0..1 of the way.
    static float readTable(const float* table, int index, float fraction) noexcept
    {
        return (1.0f - fraction) * table[index] + fraction * table[index + 1];
    }

    // The noise waveform's value from a uniform draw (0..1): uniform values through a one-pole
    // low-pass with weight 2/3 on the old state, centred on 0.
    static float noiseStep(TickState& state, float draw) noexcept
    {
        state.noiseState = (draw + 2.0f * state.noiseState) * 0.33333334f;
        return (state.noiseState - 0.5f) * 2.0f;
    }

    // Every waveform's value passes a one-pole smoother, time constant about 20 samples.
    static float smooth(TickState& state, float value) noexcept
    {
        state.output = (state.output * 19.0f + value) * 0.05f;
        return state.output;
    }

    // The phase of the tick for 0 <= p < 512 on entry (p itself below 256, p - 256 from 256 on;
    // subtracting a selected 0 or 256 keeps it free of branches), and the phase advanced.
    static float wrapInRange(TickState& state, float increment) noexcept
    {
        const float p = state.phase;
        const float q = p - (p >= 256.0f ? 256.0f : 0.0f);
        state.phase = q + increment;
        return q;
    }
};

static_assert(std::atomic<float>::is_always_lock_free, "the audio thread must not lock");
